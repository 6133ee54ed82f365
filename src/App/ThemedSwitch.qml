import QtQuick
import QtQuick.Controls.Basic
import Ovra

// An on/off switch in the app's colours: accent track when on.
Switch {
    id: root

    implicitWidth: root.indicator.implicitWidth
    implicitHeight: root.indicator.implicitHeight
    padding: 0
    spacing: 0
    indicator: Rectangle {
        implicitWidth: 32
        implicitHeight: 18
        x: root.leftPadding
        y: (root.height - height) / 2
        radius: height / 2
        color: root.checked ? Theme.accent : Theme.separator
        border.width: root.checked ? 0 : 1
        border.color: Theme.border

        Rectangle {
            x: root.checked ? parent.width - width - 2 : 2
            y: 2
            width: parent.height - 4
            height: width
            radius: width / 2
            color: "#ffffff"
            border.width: 1
            border.color: Theme.border
        }
    }
    contentItem: null
}
