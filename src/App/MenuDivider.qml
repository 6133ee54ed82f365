import QtQuick
import Ovra

// A thin rule between groups of menu rows.
Item {
    implicitHeight: 17

    Rectangle {
        x: 10
        width: parent.width - 20
        height: 1
        anchors.verticalCenter: parent.verticalCenter
        color: Theme.separator
    }
}
