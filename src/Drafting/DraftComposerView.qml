import QtQuick
import QtQuick.Controls.Basic
import Ovra

// The reply composer sheet of one Gmail item: to whom and under which subject, what the reply
// should say with its tone and length, the AI's draft with one-tap rewrites, and copy and
// save. Everything it shows and does belongs to its DraftComposerViewModel.
Rectangle {
    id: root

    // The sheet's DraftComposerViewModel, built for this presentation.
    required property var viewModel
    readonly property bool busy: root.viewModel.busy
    readonly property bool saved: root.viewModel.savedDraftId.length > 0

    signal closeRequested

    objectName: "draftComposer"
    implicitWidth: 520
    implicitHeight: 580
    color: Theme.windowBackground
    Component.onCompleted: root.viewModel.open()

    Item {
        id: header

        width: parent.width
        height: 46

        ThemedText {
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            text: "Reply"
            font.pixelSize: Theme.callout
            font.weight: Font.DemiBold
        }
        ThemedButton {
            objectName: "closeComposer"
            x: parent.width - 20 - width
            anchors.verticalCenter: parent.verticalCenter
            look: "plain"
            Accessible.name: "Close"
            contentItem: SymbolIcon {
                name: "xmark.circle.fill"
                tint: Theme.withAlpha(Theme.secondaryLabel, 0.5 * Theme.secondaryLabel.a)
                size: 18
            }
            onClicked: root.closeRequested()
        }
    }

    Flickable {
        id: body

        anchors.top: header.bottom
        anchors.bottom: footer.top
        width: parent.width
        contentHeight: sections.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: sections

            x: 24
            y: 24
            width: parent.width - 48
            spacing: 24

            Rectangle {
                objectName: "recipientCard"
                width: parent.width
                height: recipient.implicitHeight + 24
                radius: 8
                color: Theme.withAlpha(Theme.secondaryLabel, 0.08)

                Column {
                    id: recipient

                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 8

                    ThemedText {
                        objectName: "composerTo"
                        width: parent.width
                        text: "To: " + root.viewModel.toAddress
                        font.pixelSize: Theme.footnote
                        color: Theme.secondaryLabel
                    }
                    ThemedText {
                        objectName: "composerSubject"
                        width: parent.width
                        text: root.viewModel.subject
                        font.pixelSize: Theme.body
                        font.weight: Font.Medium
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
            }
            DraftComposerAISection {
                width: parent.width
                viewModel: root.viewModel
                visible: root.viewModel.aiAvailable
            }
            DraftComposerEditor {
                width: parent.width
                viewModel: root.viewModel
            }
        }
    }

    Rectangle {
        id: footer

        anchors.bottom: parent.bottom
        width: parent.width
        height: 52
        color: Theme.withAlpha(Theme.secondaryLabel, 0.05)

        Row {
            objectName: "composerStatus"
            x: 20
            width: parent.width - 40 - actions.width - 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "checkmark.circle.fill"
                tint: Theme.green
                size: Theme.subheadline
                visible: root.saved
            }
            ThemedText {
                objectName: "composerSaved"
                anchors.verticalCenter: parent.verticalCenter
                text: "Saved"
                font.pixelSize: Theme.subheadline
                color: Theme.secondaryLabel
                visible: root.saved
            }
            BusyIndicator {
                objectName: "composerSaving"
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                running: visible
                visible: !root.saved && root.viewModel.state === "savingDraft"
            }
            ThemedText {
                objectName: "composerError"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                text: root.viewModel.errorMessage
                font.pixelSize: Theme.subheadline
                color: Theme.red
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                visible: !root.saved && root.viewModel.state === "error"
            }
        }
        Row {
            id: actions

            x: parent.width - 20 - width
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10

            ThemedButton {
                objectName: "copyButton"
                anchors.verticalCenter: parent.verticalCenter
                look: "plain"
                enabled: root.viewModel.draftBody.length > 0
                ToolTip.visible: hovered
                ToolTip.text: "Copy to clipboard"
                contentItem: SymbolIcon {
                    name: root.viewModel.hasCopied ? "checkmark" : "doc.on.doc"
                    tint: Theme.secondaryLabel
                    size: 12
                }
                onClicked: root.viewModel.copyToClipboard()
            }
            ThemedButton {
                id: saveButton

                readonly property bool live: root.viewModel.canSave && !root.saved

                objectName: "saveButton"
                look: "plain"
                enabled: saveButton.live
                opacity: 1
                leftPadding: 14
                rightPadding: 14
                topPadding: 7
                bottomPadding: 7
                text: "Save to Gmail"
                font.pixelSize: Theme.footnote
                font.weight: Font.Medium
                textColor: "#ffffff"
                background: Rectangle {
                    radius: 6
                    color: saveButton.live ? Theme.green : Theme.withAlpha(Theme.secondaryLabel, 0.3)
                }
                onClicked: root.viewModel.requestSave()
            }
        }
    }
}
