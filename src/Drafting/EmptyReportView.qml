import QtQuick
import Ovra

// What the evening report shows when nothing was completed today.
Item {
    objectName: "emptyReport"
    implicitWidth: message.implicitWidth
    implicitHeight: message.implicitHeight + 32

    ThemedText {
        id: message

        y: 16
        text: "Items you mark as done will appear here."
        font.pixelSize: Theme.body
        color: Theme.tertiaryLabel
    }
}
