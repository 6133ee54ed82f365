import QtQuick
import Ovra

// One decision: kind, source, title and snippet, time of day and, for done and ignored items,
// a Reopen button that shows while the pointer is over the row.
Item {
    id: root

    // A row of HistoryViewModel: decisionId, type, title, snippet, hasSnippet, sourceIcon,
    // time, canReopen.
    required property var decision
    readonly property var look: ({
            "done": ["checkmark.circle.fill", Theme.withAlpha(Theme.green, 0.75), 0.7],
            "ignored": ["xmark.circle.fill", Theme.withAlpha(Theme.gray, 0.6), 0.7],
            "snoozed": ["moon.zzz.fill", Theme.withAlpha(Theme.orange, 0.7), 1],
            "reminded": ["bell.fill", Theme.withAlpha(Theme.blue, 0.7), 1],
            "reopened": ["arrow.uturn.backward.circle.fill", Theme.withAlpha(Theme.purple, 0.7), 1]
        })[root.decision.type]
    readonly property bool isHovering: hover.hovered

    signal reopen

    objectName: "decisionRow"
    implicitHeight: Math.max(44, texts.implicitHeight + 16)

    HoverHandler {
        id: hover
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: root.isHovering ? Theme.withAlpha(Theme.label, 0.04) : "transparent"

        Behavior on color {
            ColorAnimation {
                duration: 150
            }
        }
    }
    SymbolIcon {
        id: kind

        x: 8 + 2
        anchors.verticalCenter: parent.verticalCenter
        name: root.look[0]
        tint: root.look[1]
        size: 12
    }
    SymbolIcon {
        id: source

        x: 8 + 16 + 12 + 2
        anchors.verticalCenter: parent.verticalCenter
        name: root.decision.sourceIcon
        tint: Theme.withAlpha(Theme.tertiaryLabel, 0.6 * Theme.tertiaryLabel.a)
        size: 10
    }
    Column {
        id: texts

        x: 8 + 16 + 12 + 14 + 12
        width: time.x - 12 - x
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        ThemedText {
            objectName: "decisionTitle"
            width: parent.width
            text: root.decision.title
            font.pixelSize: 14
            opacity: root.look[2]
            elide: Text.ElideRight
            wrapMode: Text.NoWrap
            maximumLineCount: 1
        }
        ThemedText {
            width: parent.width
            visible: root.decision.hasSnippet
            text: root.decision.snippet
            font.pixelSize: 12
            color: Theme.withAlpha(Theme.tertiaryLabel, 0.7 * Theme.tertiaryLabel.a)
            elide: Text.ElideRight
            wrapMode: Text.NoWrap
            maximumLineCount: 1
        }
    }
    ThemedText {
        id: time

        anchors.right: reopenButton.visible ? reopenButton.left : parent.right
        anchors.rightMargin: reopenButton.visible ? 12 : 8
        anchors.verticalCenter: parent.verticalCenter
        text: root.decision.time
        font.pixelSize: 11
        color: Theme.tertiaryLabel
        wrapMode: Text.NoWrap
    }
    ThemedButton {
        id: reopenButton

        objectName: "reopenButton"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: root.decision.canReopen
        opacity: root.isHovering ? 1 : 0
        look: "plain"
        leftPadding: 10
        rightPadding: 10
        topPadding: 3
        bottomPadding: 3
        text: "Reopen"
        font.pixelSize: 11
        font.weight: Font.Medium
        textColor: Theme.secondaryLabel
        background: Rectangle {
            radius: height / 2
            color: "transparent"
            border.width: 1
            border.color: Theme.withAlpha(Theme.secondaryLabel, 0.3 * Theme.secondaryLabel.a)
        }
        onClicked: root.reopen()
    }
}
