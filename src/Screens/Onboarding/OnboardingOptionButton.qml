import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ovra

// One option card of a question: icon, label and, when chosen, a checkmark.
Button {
    id: root

    required property string key
    required property string label
    property string symbol
    property bool isSelected
    property bool isDisabled

    objectName: "option_" + root.key
    enabled: !root.isDisabled
    hoverEnabled: true
    opacity: root.isDisabled ? 0.5 : 1
    scale: root.hovered && !root.isDisabled ? 1.02 : 1
    leftPadding: 16
    rightPadding: 16
    topPadding: 14
    bottomPadding: 14
    Accessible.name: root.label
    Accessible.checked: root.isSelected

    Behavior on scale {
        NumberAnimation {
            duration: 100
        }
    }

    background: Rectangle {
        radius: 12
        color: root.isSelected ? Theme.withAlpha(Theme.accent, 0.1) : Theme.withAlpha(Theme.label, 0.04)
        border.width: root.isSelected ? 1.5 : 0
        border.color: Theme.withAlpha(Theme.accent, 0.5)
    }

    contentItem: RowLayout {
        spacing: 8

        Item {
            Layout.preferredWidth: 24
            Layout.preferredHeight: 18
            visible: root.symbol !== ""

            SymbolIcon {
                anchors.centerIn: parent
                name: root.symbol
                tint: root.isSelected ? Theme.accent : Theme.secondaryLabel
                size: 17
            }
        }
        ThemedText {
            Layout.fillWidth: true
            text: root.label
            font.pixelSize: Theme.callout
            font.weight: Font.Medium
            color: root.isSelected ? Theme.label : Theme.secondaryLabel
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
        }
        SymbolIcon {
            objectName: "selectedMark"
            visible: root.isSelected
            name: "checkmark.circle.fill"
            tint: Theme.accent
            size: 17
        }
    }
}
