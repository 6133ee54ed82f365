import QtQuick
import QtQuick.Controls.Basic
import Ovra

// One note of the notes screen: its text (four lines at most), the item it was written on and
// when; a click opens it, the trash button deletes it after asking.
Rectangle {
    id: root

    required property var viewModel
    // id, richText, signalLabel, hasUrl, dateText.
    required property var card
    readonly property bool showTrash: hover.hovered || confirm.visible

    objectName: "noteCard"
    implicitHeight: content.implicitHeight + 32
    radius: 12
    color: Theme.withAlpha(Theme.label, hover.hovered ? 0.04 : 0.025)

    HoverHandler {
        id: hover
    }
    TapHandler {
        onTapped: root.viewModel.openNote(root.card.id)
    }

    Column {
        id: content

        x: 16
        y: 16
        width: parent.width - 32
        spacing: 8

        MarkdownPreview {
            objectName: "notePreview"
            width: parent.width
            viewModel: root.viewModel
            richText: root.card.richText
            font.pixelSize: Theme.callout
            color: Theme.withAlpha(Theme.label, 0.9)
            maximumLineCount: 4
            elide: Text.ElideRight
        }
        Item {
            width: parent.width
            height: Math.max(trash.height, footer.height)

            Row {
                id: footer

                anchors.verticalCenter: parent.verticalCenter
                spacing: 12

                Row {
                    spacing: 4
                    visible: root.card.signalLabel.length > 0

                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: root.card.hasUrl ? "link" : "doc"
                        tint: root.card.hasUrl ? Theme.withAlpha(Theme.blue, 0.7) : Theme.withAlpha(Theme.secondaryLabel, 0.5)
                        size: 9
                    }
                    ThemedText {
                        objectName: "noteSignalLabel"
                        text: root.card.signalLabel
                        font.pixelSize: Theme.subheadline
                        wrapMode: Text.NoWrap
                    }
                }
                ThemedText {
                    text: "·"
                    font.pixelSize: Theme.subheadline
                    color: Theme.quaternaryLabel
                    visible: root.card.signalLabel.length > 0
                }
                ThemedText {
                    objectName: "noteDate"
                    text: root.card.dateText
                    font.pixelSize: Theme.subheadline
                    color: Theme.tertiaryLabel
                    wrapMode: Text.NoWrap
                }
            }
            ThemedButton {
                id: trash

                objectName: "noteTrash"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                look: "plain"
                opacity: root.showTrash ? 1 : 0
                ToolTip.text: "Delete note"
                ToolTip.visible: hovered
                contentItem: SymbolIcon {
                    name: "trash"
                    tint: Theme.secondaryLabel
                    size: 11
                }
                onClicked: confirm.open()
            }
        }
    }

    Popup {
        id: confirm

        objectName: "deleteConfirm"
        anchors.centerIn: parent
        modal: true
        padding: 16
        background: Rectangle {
            radius: 10
            color: Theme.controlBackground
            border.width: 1
            border.color: Theme.separator
        }

        Column {
            spacing: 12

            ThemedText {
                text: "Delete this note?"
                font.pixelSize: Theme.body
                font.weight: Font.Medium
            }
            Row {
                spacing: 8

                ThemedButton {
                    objectName: "deleteCancel"
                    text: "Cancel"
                    onClicked: confirm.close()
                }
                ThemedButton {
                    objectName: "deleteConfirmButton"
                    text: "Delete"
                    textColor: Theme.red
                    onClicked: {
                        confirm.close();
                        root.viewModel.deleteNote(root.card.id);
                    }
                }
            }
        }
    }
}
