import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Ovra

// The expanded part of a row: the AI summary with its action items (or "Loading...", or the
// template summary), then Done, Ignore, Snooze, Write Draft for a mail and a link to the item
// in its service (or Open in Mail), then the note input with the confirmation of a new reminder.
Column {
    id: root

    required property var viewModel
    // The row's model entry: the item's roles.
    required property var model
    readonly property bool hasAI: root.model.hasAISummary
    readonly property string status: root.model.aiStatus
    readonly property string source: root.model.source
    readonly property string url: root.model.url

    objectName: "itemDetail"
    spacing: 16

    ThemedText {
        objectName: "aiSummaryText"
        width: parent.width
        text: root.model.aiSummaryText
        font.pixelSize: 13
        color: Theme.withAlpha(Theme.label, Theme.label.a * 0.8)
        lineHeight: 1.25
        visible: root.hasAI
    }
    Column {
        objectName: "actionItems"
        width: parent.width
        spacing: 6
        visible: root.hasAI && root.model.actionItems.length > 0

        Repeater {
            model: root.hasAI ? root.model.actionItems : []

            Row {
                id: bullet

                required property string modelData

                spacing: 8

                ThemedText {
                    text: "•"
                    font.pixelSize: 12
                    color: Theme.tertiaryLabel
                }
                ThemedText {
                    // qmllint disable unqualified
                    width: root.width - 20
                    // qmllint enable unqualified
                    text: bullet.modelData
                    font.pixelSize: 12
                    color: Theme.secondaryLabel
                }
            }
        }
    }
    ThemedText {
        objectName: "summaryLoading"
        text: "Loading..."
        font.pixelSize: 12
        color: Theme.tertiaryLabel
        visible: !root.hasAI && root.status === "loading"
    }
    ThemedText {
        objectName: "templateSummary"
        width: parent.width
        text: root.hasAI || root.status === "loading" ? "" : root.model.summaryText
        font.pixelSize: 13
        color: Theme.secondaryLabel
        lineHeight: 1.25
        visible: text.length > 0
    }
    Item {
        width: parent.width
        height: 18

        Row {
            id: actions

            height: parent.height
            spacing: 20

            DetailAction {
                objectName: "doneButton"
                text: "Done"
                color: Theme.green
                font.weight: Font.DemiBold
                onClicked: root.viewModel.requestDone(root.model.itemId)
            }
            DetailAction {
                objectName: "ignoreButton"
                text: "Ignore"
                onClicked: root.viewModel.requestIgnore(root.model.itemId)
            }
            DetailAction {
                id: snoozeButton

                objectName: "snoozeButton"
                text: "Snooze"
                onClicked: snoozeMenu.open()

                Menu {
                    id: snoozeMenu

                    objectName: "snoozeMenu"
                    y: snoozeButton.height + 4

                    Repeater {
                        model: root.viewModel.snoozePresets

                        MenuItem {
                            required property string modelData

                            text: modelData
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                            // qmllint disable unqualified
                            onTriggered: root.viewModel.requestSnooze(root.model.itemId, modelData)
                            // qmllint enable unqualified
                        }
                    }
                }
            }
            DetailAction {
                objectName: "writeDraftButton"
                text: "Write Draft"
                visible: root.source === "gmail" && root.viewModel.canDraftReplies
                onClicked: composerSheet.open()
            }
            DetailAction {
                objectName: "retryButton"
                text: "Retry summary"
                visible: !root.hasAI && root.status === "failed" && root.viewModel.isAIAvailable
                onClicked: root.viewModel.retrySummary(root.model.itemId)
            }
        }
        // The link sits at the action row's trailing edge.
        ThemedButton {
            objectName: "openLink"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            look: "plain"
            visible: root.url.length > 0 && root.source !== "appleMail"
            Accessible.name: root.source === "slack" ? "View in Slack" : "Open"
            contentItem: Row {
                spacing: 4

                ThemedText {
                    objectName: "openLinkText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "View in Slack"
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: Theme.secondaryLabel
                    wrapMode: Text.NoWrap
                    visible: root.source === "slack"
                }
                SymbolIcon {
                    objectName: "openLinkIcon"
                    anchors.verticalCenter: parent.verticalCenter
                    name: root.source === "slack" ? "arrow.up.right.square" : "arrow.up.right"
                    tint: Theme.secondaryLabel
                    size: 12
                }
            }
            onClicked: root.viewModel.openItemLink(root.url)
        }
        // A mail of this machine opens in the desktop's mail program, when it has one.
        ThemedButton {
            objectName: "openInMailButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            look: "plain"
            visible: root.source === "appleMail" && root.url.length > 0 && root.viewModel.canOpenInMail
            Accessible.name: "Open in Mail"
            contentItem: Row {
                spacing: 4

                ThemedText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Open in Mail"
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: Theme.secondaryLabel
                    wrapMode: Text.NoWrap
                }
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "arrow.up.right"
                    tint: Theme.secondaryLabel
                    size: 11
                }
            }
            onClicked: root.viewModel.openInMail(root.url)
        }
    }
    ThemedText {
        objectName: "openInMailFailure"
        width: parent.width
        horizontalAlignment: Text.AlignRight
        text: "The mail program did not start."
        font.pixelSize: 11
        color: Theme.red
        visible: root.source === "appleMail" && root.viewModel.openInMailFailed
    }
    Loader {
        objectName: "noteInputLoader"
        width: parent.width
        active: root.viewModel.noteInput !== null
        visible: active

        sourceComponent: Column {
            spacing: 12

            NoteInputView {
                width: parent.width
                // qmllint disable unqualified
                model: root.viewModel.noteInput
                // qmllint enable unqualified
            }
            ReminderConfirmationToast {
                // qmllint disable unqualified
                readonly property var input: root.viewModel.noteInput
                // qmllint enable unqualified

                visible: input.toastVisible
                title: input.toastTitle
                detail: input.toastDetail
                canFire: input.toastCanFire
                onDismissed: input.dismissToast()
            }
        }
    }

    // The reply composer, with a model of its own for each presentation.
    Popup {
        id: composerSheet

        objectName: "composerSheet"
        parent: T.Overlay.overlay
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        width: 520
        height: 580
        padding: 0
        modal: true
        background: null

        contentItem: Loader {
            active: composerSheet.visible

            sourceComponent: DraftComposerView {
                // qmllint disable unqualified
                viewModel: root.viewModel.newDraftComposer(root.model.itemId)
                onCloseRequested: composerSheet.close()
                // qmllint enable unqualified
            }
        }
    }
}
