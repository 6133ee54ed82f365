import QtQuick
import Ovra

// Stands where a screen will be once it is built, and says so.
Rectangle {
    id: root

    property string text

    color: Theme.windowBackground

    ThemedText {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 2 * Theme.spacing)
        horizontalAlignment: Text.AlignHCenter
        text: root.text
        color: Theme.secondaryLabel
    }
}
