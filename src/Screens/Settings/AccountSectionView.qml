import QtQuick
import QtQuick.Controls.Basic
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

    Popup {
        id: confirm

        parent: root.Window.contentItem
        modal: true
        x: (parent.width - width) / 2
        y: (parent.height - height) / 2
        width: 320
        padding: 20
        background: Rectangle {
            radius: 12
            color: Theme.controlBackground
            border.width: 1
            border.color: Theme.separator
        }

        contentItem: ColumnLayout {
            objectName: "signOutDialog"
            spacing: 8

            ThemedText {
                Layout.fillWidth: true
                text: "Sign out of Ovra?"
                font.pixelSize: Theme.headline
                font.weight: Font.DemiBold
            }
            ThemedText {
                Layout.fillWidth: true
                text: "You'll need to sign in again to use Ovra."
                color: Theme.secondaryLabel
            }
            RowLayout {
                Layout.topMargin: 8
                spacing: 8

                Item {
                    Layout.fillWidth: true
                }
                ThemedButton {
                    objectName: "cancelSignOutButton"
                    text: "Cancel"
                    onClicked: confirm.close()
                }
                ThemedButton {
                    objectName: "confirmSignOutButton"
                    text: "Sign Out"
                    look: "prominent"
                    background: Rectangle {
                        radius: Theme.controlRadius
                        color: Theme.red
                    }
                    onClicked: {
                        confirm.close();
                        root.viewModel.signOut();
                    }
                }
            }
        }
    }
}
