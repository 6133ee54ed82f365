import QtQuick
import Ovra

// After a sign-up that opened no session: where the confirmation link went, and the way back.
Column {
    id: root

    property string address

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
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Check your email"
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
        text: "We sent a confirmation link to <b>" + root.escaped(root.address) + "</b>. Click the link to activate your account."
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
