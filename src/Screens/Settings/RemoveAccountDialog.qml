import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ovra

// Asks before an account is removed; `confirmed` carries the account's row id.
Popup {
    id: root

    property string accountId
    property string accountName

    signal confirmed(string accountId)

    function ask(accountId: string, accountName: string) {
        root.accountId = accountId;
        root.accountName = accountName;
        root.open();
    }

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
        objectName: "removeAccountDialog"
        spacing: 8

        ThemedText {
            Layout.fillWidth: true
            text: "Remove Account?"
            font.pixelSize: Theme.headline
            font.weight: Font.DemiBold
        }
        ThemedText {
            Layout.fillWidth: true
            text: root.accountName + " will be disconnected and no longer synced."
            color: Theme.secondaryLabel
        }
        RowLayout {
            Layout.topMargin: 8
            spacing: 8

            Item {
                Layout.fillWidth: true
            }
            ThemedButton {
                objectName: "cancelRemoveButton"
                text: "Cancel"
                onClicked: root.close()
            }
            ThemedButton {
                objectName: "confirmRemoveButton"
                text: "Remove"
                look: "prominent"
                background: Rectangle {
                    radius: Theme.controlRadius
                    color: Theme.red
                }
                onClicked: {
                    root.close();
                    root.confirmed(root.accountId);
                }
            }
        }
    }
}
