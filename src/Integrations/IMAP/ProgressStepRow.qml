import QtQuick
import QtQuick.Layouts
import Ovra

// One line of the connection test's progress: ticked, spinning or still to come.
RowLayout {
    id: root

    required property string title
    required property bool isComplete
    required property bool isActive

    spacing: 12

    Item {
        Layout.preferredWidth: 20
        Layout.preferredHeight: 20

        SymbolIcon {
            anchors.centerIn: parent
            visible: root.isComplete
            name: "checkmark.circle.fill"
            tint: Theme.green
            size: 20
        }
        ProgressRing {
            anchors.fill: parent
            visible: !root.isComplete && root.isActive
            running: visible
            color: Theme.secondaryLabel
            lineWidth: 2.5
            scale: 0.7
        }
        Rectangle {
            anchors.centerIn: parent
            visible: !root.isComplete && !root.isActive
            width: 16
            height: 16
            radius: 8
            color: "transparent"
            border.width: 1.5
            border.color: Theme.separator
        }
    }
    ThemedText {
        text: root.title
        font.pixelSize: Theme.subheadline
        color: root.isComplete || root.isActive ? Theme.label : Theme.secondaryLabel
    }
}
