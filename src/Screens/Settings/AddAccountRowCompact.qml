import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ovra

// Offers to connect one provider; the whole row reacts to the pointer.
Button {
    id: root

    required property string providerId
    required property string providerName
    required property string providerIcon

    objectName: "addAccount_" + root.providerId
    Layout.fillWidth: true
    hoverEnabled: true
    leftPadding: 4
    rightPadding: 4
    topPadding: 8
    bottomPadding: 8
    background: Rectangle {
        objectName: "hoverBackground"
        radius: 6
        color: root.hovered ? Theme.withAlpha(Theme.label, 0.03) : "transparent"
    }
    contentItem: RowLayout {
        spacing: 12

        Item {
            implicitWidth: 20
            implicitHeight: 14

            SymbolIcon {
                anchors.centerIn: parent
                name: root.providerIcon
                tint: Theme.tertiaryLabel
                size: 14
            }
        }
        ThemedText {
            text: "Connect " + root.providerName
            font.pixelSize: Theme.body
            color: Theme.secondaryLabel
        }
        Item {
            Layout.fillWidth: true
        }
        SymbolIcon {
            name: "plus.circle"
            tint: Theme.tertiaryLabel
            size: 12
        }
    }
}
