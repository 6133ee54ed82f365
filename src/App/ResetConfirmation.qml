import QtQuick
import Ovra

// The reset sheet's second face: the link went out to the address, or, from a back end that
// keeps its mails, lies in its outbox; "Done" closes the sheet.
Column {
    id: root

    property string address
    property string mailOutbox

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
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        text: root.mailOutbox.length > 0
              ? "This back end keeps its mails instead of sending them: the reset link for "
                + root.address + " is in a file in " + root.mailOutbox
              : "We sent a password reset link to " + root.address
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
