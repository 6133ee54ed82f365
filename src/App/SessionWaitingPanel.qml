import QtQuick
import Ovra

// The account is open, but its session waits until the last user's data is gone from this
// computer: the note above the card says what is left; here, only Try Again.
Column {
    id: root

    required property var viewModel

    spacing: 12

    SymbolIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        name: "lock.shield"
        tint: Theme.orange
        size: 40
    }
    ThemedText {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Almost signed in"
        font.pixelSize: Theme.title3
        font.weight: Font.DemiBold
    }
    ThemedText {
        objectName: "sessionWaitingMessage"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: "Your account is ready. Ovra opens it once the last account's data is removed from this computer."
        color: Theme.secondaryLabel
    }
    ThemedButton {
        objectName: "sessionWaitingRetry"
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Try Again"
        enabled: !root.viewModel.retryingSession
        onClicked: root.viewModel.retryWaitingSession()
    }
}
