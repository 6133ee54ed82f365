import QtQuick
import QtQuick.Controls.Basic
import Ovra

// The sheet in which one note is edited: a plain-text editor that switches to a rendered
// preview, the note's source, its times and length. Back, Escape, Save and Ctrl+S all store a
// changed text and close.
Rectangle {
    id: root

    required property var viewModel
    readonly property var note: root.viewModel.editor
    property bool showPreview: false

    // An unsaved text keeps the editor open, with the word that it was not saved.
    function saveAndDismiss() {
        root.viewModel.closeEditor(editor.text);
    }

    objectName: "noteEditor"
    color: Theme.textBackground
    radius: 10
    clip: true

    Shortcut {
        sequence: "Esc"
        onActivated: root.saveAndDismiss()
    }
    Shortcut {
        sequence: "Ctrl+S"
        onActivated: root.saveAndDismiss()
    }

    Rectangle {
        id: header

        width: parent.width
        height: 56
        color: Theme.windowBackground

        Row {
            anchors.left: parent.left
            anchors.leftMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 16

            ThemedButton {
                objectName: "editorBack"
                anchors.verticalCenter: parent.verticalCenter
                look: "plain"
                contentItem: Row {
                    spacing: 4

                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron.left"
                        tint: Theme.secondaryLabel
                        size: 12
                    }
                    ThemedText {
                        text: "Back"
                        color: Theme.secondaryLabel
                        wrapMode: Text.NoWrap
                    }
                }
                onClicked: root.saveAndDismiss()
            }
            ThemedButton {
                objectName: "editorSource"
                anchors.verticalCenter: parent.verticalCenter
                look: "plain"
                enabled: root.note.hasLink
                opacity: 1
                ToolTip.text: "Open source item"
                ToolTip.visible: root.note.hasLink && hovered
                contentItem: Row {
                    spacing: 6

                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: root.note.sourceSymbol
                        tint: root.note.hasLink ? Theme.withAlpha(Theme.blue, 0.8) : Theme.tertiaryLabel
                        size: 10
                    }
                    ThemedText {
                        objectName: "editorSourceTitle"
                        width: Math.min(implicitWidth, header.width - 420)
                        text: root.note.sourceTitle
                        font.pixelSize: Theme.footnote
                        color: root.note.hasLink ? Theme.withAlpha(Theme.blue, 0.8) : Theme.tertiaryLabel
                        wrapMode: Text.NoWrap
                        elide: Text.ElideRight
                    }
                }
                onClicked: root.viewModel.openSource()
            }
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 16

            ThemedButton {
                objectName: "editorToggle"
                look: "plain"
                implicitHeight: implicitContentHeight + topPadding + bottomPadding
                leftPadding: 10
                rightPadding: 10
                topPadding: 5
                bottomPadding: 5
                contentItem: Row {
                    spacing: 4

                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: root.showPreview ? "pencil" : "eye"
                        tint: Theme.secondaryLabel
                        size: 11
                    }
                    ThemedText {
                        text: root.showPreview ? "Edit" : "Preview"
                        font.pixelSize: Theme.footnote
                        font.weight: Font.Medium
                        color: Theme.secondaryLabel
                        wrapMode: Text.NoWrap
                    }
                }
                background: Rectangle {
                    radius: 6
                    color: Theme.withAlpha(Theme.label, 0.05)
                }
                onClicked: {
                    root.showPreview = !root.showPreview;
                    if (!root.showPreview)
                        editor.forceActiveFocus();
                }
            }
            ThemedButton {
                objectName: "editorSave"
                text: "Save"
                look: "prominent"
                font.pixelSize: Theme.footnote
                font.weight: Font.Medium
                onClicked: root.saveAndDismiss()
            }
        }
    }

    ScrollView {
        anchors.top: header.bottom
        anchors.bottom: footer.top
        width: parent.width
        visible: !root.showPreview

        TextArea {
            id: editor

            objectName: "editorText"
            padding: 24
            text: root.note.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.title3
            color: Theme.label
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            background: null
            Component.onCompleted: forceActiveFocus()
            onTextChanged: root.viewModel.editText(text)
        }
    }
    Flickable {
        anchors.top: header.bottom
        anchors.bottom: footer.top
        width: parent.width
        visible: root.showPreview
        contentHeight: preview.height + 48
        clip: true

        MarkdownView {
            id: preview

            objectName: "editorPreview"
            x: 24
            y: 24
            width: parent.width - 48
            viewModel: root.viewModel
            // Rendered only while shown, not at every keystroke.
            richText: root.showPreview ? root.viewModel.richText(editor.text) : ""
            font.pixelSize: Theme.title3
        }
    }

    Rectangle {
        id: footer

        anchors.bottom: parent.bottom
        width: parent.width
        height: 38
        color: Theme.windowBackground

        Row {
            anchors.left: parent.left
            anchors.leftMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12

            ThemedText {
                objectName: "editorDate"
                text: root.note.dateText
                font.pixelSize: Theme.subheadline
                color: Theme.tertiaryLabel
                wrapMode: Text.NoWrap
            }
            ThemedText {
                objectName: "editorError"
                visible: text.length > 0
                text: root.viewModel.editorError
                font.pixelSize: Theme.subheadline
                color: Theme.red
                wrapMode: Text.NoWrap
            }
        }
        ThemedText {
            objectName: "editorCount"
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            text: root.viewModel.characterCount(editor.text) + " characters"
            font.pixelSize: Theme.subheadline
            color: Theme.tertiaryLabel
            wrapMode: Text.NoWrap
        }
    }
}
