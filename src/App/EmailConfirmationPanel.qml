import QtQuick
import Ovra

// After a sign-up that opened no session: where the confirmation link went (or, from a back
// end that keeps its mails, the folder its mail is in), and the way back.
Column {
    id: root

    property string address
    property string mailOutbox
    readonly property bool keptHere: root.mailOutbox.length > 0

    signal back

    spacing: 12

    Item {
        width: 1
        height: 8
    }
    SymbolIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        name: "envelope.badge.fill"
        tint: Theme.accent
        size: 40
    }
    ThemedText {
        objectName: "confirmationHeading"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: root.keptHere ? "Open the link in the saved email" : "Check your email"
        font.pixelSize: Theme.title3
        font.weight: Font.DemiBold
    }
    // Built as styled text from escaped parts, so only the address is bold and an address
    // can carry no markup of its own.
    Text {
        objectName: "confirmationMessage"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        textFormat: Text.StyledText
        color: Theme.secondaryLabel
        font.family: Theme.fontFamily
        font.pixelSize: Theme.body
        text: root.keptHere
              ? "This back end keeps its mails instead of sending them. The confirmation link for <b>"
                + root.escaped(root.address) + "</b> is in a file in this folder:"
              : "We sent a confirmation link to <b>" + root.escaped(root.address) + "</b>. Click the link to activate your account."
    }
    SavedMailFolder {
        width: parent.width
        visible: root.keptHere
        folder: root.mailOutbox
    }
    ThemedButton {
        objectName: "backToSignIn"
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Back to Sign In"
        onClicked: root.back()
    }
    Item {
        width: 1
        height: 8
    }

    function escaped(value: string): string {
        return value.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
    }
}
