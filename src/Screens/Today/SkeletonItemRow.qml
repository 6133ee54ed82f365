import QtQuick
import Ovra

// One placeholder row: icon square, two bars and a chevron stub, pulsing between full and
// half opacity.
Item {
    id: root

    readonly property color grey: Theme.dark ? "#ffffff" : "#000000"

    objectName: "skeletonRow"
    implicitHeight: 14 + 14 + 6 + 12 + 14

    SequentialAnimation on opacity {
        loops: Animation.Infinite
        running: root.visible

        NumberAnimation {
            to: 0.5
            duration: 1000
            // The 6.4 linter does not know the easing curve's group.
            // qmllint disable
            easing.type: Easing.InOutQuad
            // qmllint enable
        }
        NumberAnimation {
            to: 1
            duration: 1000
            // The 6.4 linter does not know the easing curve's group.
            // qmllint disable
            easing.type: Easing.InOutQuad
            // qmllint enable
        }
    }

    Rectangle {
        x: 0
        y: 14 + 3
        width: 14
        height: 14
        radius: 4
        color: Theme.withAlpha(root.grey, 0.15)
    }
    Column {
        x: 26
        y: 14
        width: parent.width - 26 - 20
        spacing: 6

        Rectangle {
            width: Math.min(220, parent.width)
            height: 14
            radius: 4
            color: Theme.withAlpha(root.grey, 0.2)
        }
        Rectangle {
            width: Math.min(300, parent.width)
            height: 12
            radius: 4
            color: Theme.withAlpha(root.grey, 0.12)
        }
    }
    Rectangle {
        anchors.right: parent.right
        y: 14 + 4
        width: 8
        height: 12
        radius: 2
        color: Theme.withAlpha(root.grey, 0.1)
    }
}
