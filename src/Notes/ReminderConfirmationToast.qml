import QtQuick
import Ovra

// The card the item detail shows after a reminder was made: "Reminder set" with its time, or
// the word that it cannot fire.
Rectangle {
    id: root

    required property string title
    required property string detail
    required property bool canFire

    signal dismissed

    objectName: "reminderToast"
    implicitWidth: 280
    implicitHeight: content.implicitHeight + 24
    radius: 10
    color: Theme.controlBackground
    border.width: 1
    border.color: Theme.separator

    Row {
        id: content

        x: 12
        y: 12
        width: parent.width - 24
        spacing: 10

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: root.canFire ? "bell.badge" : "exclamationmark.triangle"
            tint: Theme.orange
            size: 14
        }
        Column {
            width: parent.width - 14 - 10 - 10 - 10
            spacing: 2

            ThemedText {
                objectName: "toastTitle"
                width: parent.width
                text: root.title
                font.pixelSize: Theme.footnote
                font.weight: Font.Medium
            }
            ThemedText {
                objectName: "toastDetail"
                width: parent.width
                text: root.detail
                font.pixelSize: Theme.subheadline
                color: Theme.secondaryLabel
            }
        }
        ThemedButton {
            objectName: "toastDismiss"
            anchors.verticalCenter: parent.verticalCenter
            look: "plain"
            Accessible.name: "Dismiss"
            contentItem: SymbolIcon {
                name: "xmark"
                tint: Theme.tertiaryLabel
                size: 10
            }
            onClicked: root.dismissed()
        }
    }
}
