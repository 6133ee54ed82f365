import QtQuick
import Ovra

// The reset sheet's second face: the link went out to the address, or, from a back end that
// keeps its mails, lies in a file in its outbox; "Done" closes the sheet.
Column {
    id: root

    property string address
    property string mailOutbox
    readonly property bool keptHere: root.mailOutbox.length > 0

    signal done

    spacing: 12

    Item {
        width: 1
        height: 8
    }
    SymbolIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        name: root.keptHere ? "envelope.badge.fill" : "checkmark.circle.fill"
        tint: root.keptHere ? Theme.accent : Theme.green
        size: 40
    }
    ThemedText {
        objectName: "resetHeading"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: root.keptHere ? "Open the link in the saved email" : "Check your email"
        font.pixelSize: Theme.title3
        font.weight: Font.Medium
    }
    ThemedText {
        objectName: "resetSentMessage"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        text: root.keptHere
              ? "This back end keeps its mails instead of sending them. The reset link for "
                + root.address + " is in a file in this folder:"
              : "We sent a password reset link to " + root.address
        color: Theme.secondaryLabel
    }
    SavedMailFolder {
        width: parent.width
        visible: root.keptHere
        folder: root.mailOutbox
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
