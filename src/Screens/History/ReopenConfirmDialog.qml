import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ovra

// Asks before a done or ignored item may surface in Today again.
Popup {
    id: root

    signal confirmed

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
        objectName: "reopenConfirmDialog"
        spacing: 8

        ThemedText {
            Layout.fillWidth: true
            text: "Reopen this item?"
            font.pixelSize: Theme.headline
            font.weight: Font.DemiBold
        }
        ThemedText {
            Layout.fillWidth: true
            text: "This will allow the item to surface again in Today if it still exists."
            color: Theme.secondaryLabel
        }
        RowLayout {
            Layout.topMargin: 8
            spacing: 8

            Item {
                Layout.fillWidth: true
            }
            ThemedButton {
                objectName: "reopenCancelButton"
                text: "Cancel"
                onClicked: root.close()
            }
            ThemedButton {
                objectName: "reopenConfirmButton"
                text: "Reopen"
                look: "prominent"
                onClicked: {
                    root.close();
                    root.confirmed();
                }
            }
        }
    }
}
