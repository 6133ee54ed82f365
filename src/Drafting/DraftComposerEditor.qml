import QtQuick
import QtQuick.Controls.Basic
import Ovra

// The reply's editor with its placeholder, and under it the one-tap rewrites of the draft.
Column {
    id: root

    required property var viewModel
    readonly property string placeholder: root.viewModel.state === "loadingEmail" ? "Loading..." : root.viewModel.state === "generatingDraft" ? "Writing draft..." : "Type your reply or use AI to generate one..."

    Rectangle {
        width: parent.width
        height: Math.max(220, editor.implicitHeight)
        radius: 10
        color: Theme.withAlpha(Theme.controlBackground, 0.5)
        border.width: 1
        border.color: Theme.withAlpha(Theme.secondaryLabel, 0.15)

        TextArea {
            id: editor

            objectName: "draftEditor"
            width: parent.width
            padding: 8
            leftPadding: 12
            topPadding: 12
            text: root.viewModel.draftBody
            font.family: Theme.fontFamily
            font.pixelSize: Theme.body
            color: Theme.label
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            background: null
            onTextChanged: root.viewModel.draftBody = text
        }
        ThemedText {
            objectName: "editorPlaceholder"
            x: 12
            y: 12
            width: parent.width - 24
            text: root.placeholder
            color: Theme.tertiaryLabel
            visible: editor.text.length === 0
        }
    }
    Flickable {
        objectName: "modificationRow"
        width: parent.width
        height: chips.height + 10
        contentWidth: chips.width
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        visible: root.viewModel.draftBody.length > 0 && root.viewModel.aiAvailable

        Row {
            id: chips

            y: 10
            spacing: 6

            Repeater {
                model: root.viewModel.modifications

                ComposerChip {
                    required property string modelData

                    objectName: "modificationChip"
                    text: modelData
                    chipRadius: 4
                    leftPadding: 8
                    rightPadding: 8
                    topPadding: 4
                    bottomPadding: 4
                    font.pixelSize: Theme.caption
                    // qmllint disable unqualified
                    enabled: !root.viewModel.busy
                    onClicked: root.viewModel.requestModification(modelData)
                    // qmllint enable unqualified
                }
            }
        }
    }
}
