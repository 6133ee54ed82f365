import QtQuick
import QtQuick.Controls.Basic
import Ovra

// The note input under an expanded Today item: the field, the hint that a reminder will be
// created, the question for a time with its quick answers, and the notes of the item.
Column {
    id: root

    // The item's NoteInputViewModel.
    required property var model

    objectName: "noteInput"
    spacing: 8

    function submit() {
        if (root.model.submit(field.text))
            field.text = "";
    }

    Rectangle {
        width: parent.width
        height: 30
        radius: 8
        color: Theme.withAlpha(Theme.label, 0.03)

        TextField {
            id: field

            objectName: "noteField"
            anchors.left: parent.left
            anchors.right: sendButton.left
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: 10
            rightPadding: 8
            placeholderText: "Add a note or reminder..."
            placeholderTextColor: Theme.tertiaryLabel
            font.family: Theme.fontFamily
            font.pixelSize: Theme.footnote
            color: Theme.label
            selectByMouse: true
            background: null
            onAccepted: root.submit()
        }
        ThemedButton {
            id: sendButton

            objectName: "noteSend"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            look: "plain"
            visible: field.text.length > 0
            width: visible ? implicitWidth : 0
            Accessible.name: "Add note"
            contentItem: SymbolIcon {
                name: "arrow.up.circle.fill"
                tint: Theme.withAlpha(Theme.accent, 0.8)
                size: 14
            }
            onClicked: root.submit()
        }
    }
    ThemedText {
        objectName: "noteSaveError"
        leftPadding: 4
        visible: text.length > 0
        text: root.model.saveError
        font.pixelSize: Theme.subheadline
        color: Theme.red
    }
    Row {
        objectName: "reminderHint"
        leftPadding: 4
        spacing: 4
        visible: root.model.hasReminderIntent(field.text)

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "bell"
            tint: Theme.withAlpha(Theme.tertiaryLabel, 0.6)
            size: 9
        }
        ThemedText {
            text: "Reminder will be created"
            font.pixelSize: 10
            color: Theme.withAlpha(Theme.tertiaryLabel, 0.6)
        }
    }
    Rectangle {
        objectName: "clarificationPanel"
        width: parent.width
        height: question.implicitHeight + 20
        radius: 8
        color: Theme.withAlpha(Theme.label, 0.02)
        visible: root.model.showClarification

        Column {
            id: question

            x: 10
            y: 10
            width: parent.width - 20
            spacing: 6

            ThemedText {
                objectName: "clarificationPrompt"
                width: parent.width
                text: root.model.clarificationPrompt
                font.pixelSize: Theme.footnote
                color: Theme.secondaryLabel
            }
            Row {
                spacing: 8

                Repeater {
                    model: root.model.quickOptions

                    QuickTimeButton {
                        required property string modelData
                        required property int index

                        objectName: "quickOption_" + modelData
                        text: modelData
                        // qmllint disable unqualified
                        onClicked: root.model.selectQuickOption(index)
                        // qmllint enable unqualified
                    }
                }
                DetailAction {
                    objectName: "skipClarification"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Skip"
                    font.pixelSize: Theme.subheadline
                    font.weight: Font.Normal
                    color: Theme.tertiaryLabel
                    onClicked: root.model.skipClarification()
                }
            }
        }
    }
    Column {
        width: parent.width
        spacing: 4

        Repeater {
            model: root.model.notes

            ExistingNoteRow {
                required property var modelData

                objectName: "existingNote"
                // qmllint disable unqualified
                width: root.width
                // qmllint enable unqualified
                note: modelData
            }
        }
    }
}
