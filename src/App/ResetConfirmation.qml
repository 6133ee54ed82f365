import QtQuick
import Ovra

// The reset sheet's second face: the link went out to the address; "Done" closes the sheet.
Column {
    id: root

    property string address

    signal done

    spacing: 12

    Item {
        width: 1
        height: 8
    }
    SymbolIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        name: "checkmark.circle.fill"
        tint: Theme.green
        size: 40
    }
    ThemedText {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Check your email"
        font.pixelSize: Theme.title3
        font.weight: Font.Medium
    }
    ThemedText {
        objectName: "resetSentMessage"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: "We sent a password reset link to " + root.address
        color: Theme.secondaryLabel
    }
    Item {
        width: 1
        height: 8
    }
    ThemedButton {
        objectName: "resetDone"
        anchors.horizontalCenter: parent.horizontalCenter
        look: "prominent"
        text: "Done"
        onClicked: root.done()
    }
}
