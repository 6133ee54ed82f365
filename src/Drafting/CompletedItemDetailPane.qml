import QtQuick
import Ovra

// The unfolded part of a completed item's card: its content, participants, why it mattered,
// and where it came from, when it was received and when it was done.
Column {
    id: root

    // id, title, sourceName, symbol, timeText, snippet, participantsText, participantsLabel,
    // reason, receivedText.
    required property var item

    objectName: "completedItemDetail"
    topPadding: 8
    spacing: 16

    component Labelled: Column {
        property alias label: caption.text
        default property alias content: body.data

        width: parent.width
        spacing: 4

        ThemedText {
            id: caption

            font.pixelSize: Theme.caption
            font.weight: Font.Medium
            color: Theme.secondaryLabel
        }
        Column {
            id: body

            width: parent.width
        }
    }

    component Meta: Row {
        property alias symbol: icon.name
        property alias tint: icon.tint
        property alias text: label.text

        spacing: 4

        SymbolIcon {
            id: icon

            anchors.verticalCenter: parent.verticalCenter
            tint: Theme.tertiaryLabel
            size: Theme.caption
        }
        ThemedText {
            id: label

            font.pixelSize: Theme.caption
            color: Theme.secondaryLabel
            wrapMode: Text.NoWrap
        }
    }

    Labelled {
        label: "Content"
        visible: root.item.snippet.length > 0

        Rectangle {
            width: parent.width
            height: snippet.implicitHeight + 24
            radius: 6
            color: Theme.withAlpha(Theme.controlBackground, 0.5)

            ThemedText {
                id: snippet

                objectName: "detailSnippet"
                x: 12
                y: 12
                width: parent.width - 24
                text: root.item.snippet
            }
        }
    }
    Labelled {
        label: root.item.participantsLabel
        visible: root.item.participantsText.length > 0

        ThemedText {
            objectName: "detailParticipants"
            width: parent.width
            text: root.item.participantsText
        }
    }
    Labelled {
        label: "Why it mattered"
        visible: root.item.reason.length > 0

        ThemedText {
            width: parent.width
            text: root.item.reason
        }
    }
    Row {
        spacing: 16

        Meta {
            objectName: "detailSource"
            symbol: root.item.symbol
            text: root.item.sourceName
        }
        Meta {
            symbol: "clock"
            text: "Received " + root.item.receivedText
            visible: root.item.receivedText.length > 0
        }
        Meta {
            objectName: "detailDoneAt"
            symbol: "checkmark"
            tint: Theme.withAlpha(Theme.green, 0.7)
            text: "Done at " + root.item.timeText
        }
    }
}
