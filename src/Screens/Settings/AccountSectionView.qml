import QtQuick
import QtQuick.Layouts
import Ovra

// "Your Account": who is signed in, and Sign Out behind a confirmation.
ColumnLayout {
    id: root

    // The screen's AccountSectionViewModel.
    required property var viewModel

    Layout.fillWidth: true
    spacing: 16

    RowLayout {
        objectName: "userRow"
        Layout.fillWidth: true
        visible: root.viewModel.hasUser
        spacing: 12

        Rectangle {
            implicitWidth: 40
            implicitHeight: 40
            radius: 20
            color: Theme.withAlpha(Theme.purple, 0.15)

            ThemedText {
                objectName: "avatarInitial"
                anchors.centerIn: parent
                text: root.viewModel.initial
                font.pixelSize: 16
                font.weight: Font.Medium
                color: Theme.purple
            }
        }
        ThemedText {
            objectName: "userEmail"
            Layout.fillWidth: true
            text: root.viewModel.email
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
        }
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.separator
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        Item {
            Layout.fillWidth: true
        }
        ThemedButton {
            objectName: "signOutButton"
            look: "plain"
            text: "Sign Out"
            font.pixelSize: Theme.footnote
            textColor: Theme.withAlpha(Theme.red, 0.8)
            onClicked: confirm.open()
        }
    }

    ConfirmationDialog {
        id: confirm

        parent: root.Window.contentItem
        title: "Sign out of Ovra?"
        message: "You'll need to sign in again to use Ovra."
        confirmText: "Sign Out"
        questionName: "signOutDialog"
        cancelName: "cancelSignOutButton"
        confirmName: "confirmSignOutButton"
        onConfirmed: root.viewModel.signOut()
    }
}
