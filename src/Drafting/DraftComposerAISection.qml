import QtQuick
import QtQuick.Controls.Basic
import Ovra

// The composer's AI controls: what the reply should say with the generate button, the quick
// intents, and the tone and length menus.
Column {
    id: root

    required property var viewModel
    readonly property var quickIntents: ["Accept", "Decline", "Ask questions", "Schedule call"]

    objectName: "composerAISection"
    spacing: 12

    Row {
        width: parent.width
        spacing: 10

        TextField {
            objectName: "intentField"
            width: parent.width - 36 - parent.spacing
            height: 36
            leftPadding: 12
            rightPadding: 12
            placeholderText: "What do you want to say?"
            placeholderTextColor: Theme.tertiaryLabel
            font.family: Theme.fontFamily
            font.pixelSize: Theme.body
            color: Theme.label
            selectByMouse: true
            text: root.viewModel.userIntent
            onTextEdited: root.viewModel.userIntent = text
            background: Rectangle {
                radius: 8
                color: Theme.withAlpha(Theme.secondaryLabel, 0.08)
            }
        }
        ThemedButton {
            objectName: "generateButton"
            width: 36
            height: 36
            look: "plain"
            enabled: root.viewModel.hasOriginalEmail && !root.viewModel.busy
            Accessible.name: "Generate"
            background: Rectangle {
                radius: 8
                color: Theme.accent
            }
            contentItem: Item {
                BusyIndicator {
                    objectName: "generateProgress"
                    anchors.centerIn: parent
                    width: 16
                    height: 16
                    running: visible
                    visible: root.viewModel.state === "generatingDraft"
                }
                SymbolIcon {
                    anchors.centerIn: parent
                    name: "sparkles"
                    tint: "#ffffff"
                    size: 14
                    visible: root.viewModel.state !== "generatingDraft"
                }
            }
            onClicked: root.viewModel.requestGenerate()
        }
    }
    Row {
        spacing: 8

        Repeater {
            model: root.quickIntents

            ComposerChip {
                required property string modelData

                objectName: "quickIntent"
                text: modelData
                // qmllint disable unqualified
                onClicked: root.viewModel.userIntent = modelData
                // qmllint enable unqualified
            }
        }
    }
    Row {
        spacing: 16

        ComposerMenu {
            objectName: "toneMenu"
            entries: root.viewModel.tones
            current: root.viewModel.selectedTone
            onChosen: entry => root.viewModel.selectedTone = entry
        }
        ComposerMenu {
            objectName: "lengthMenu"
            entries: root.viewModel.lengths
            current: root.viewModel.selectedLength
            onChosen: entry => root.viewModel.selectedLength = entry
        }
    }
}
