import QtQuick
import Ovra

// One found item, pressed as a whole: source, title, up to two lines of snippet and the user's
// decision on it, if any. Pressing it opens the item's link.
Rectangle {
    id: root

    // A search result of HistoryViewModel: resultId, title, snippet, hasSnippet, sourceIcon,
    // hasLink, badge.
    required property var result

    signal open

    objectName: "searchResult"
    implicitHeight: Math.max(texts.implicitHeight, 16) + 24
    radius: 8
    color: Theme.withAlpha(Theme.label, pointer.containsMouse ? 0.04 : 0.02)

    MouseArea {
        id: pointer

        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.open()
    }
    SymbolIcon {
        x: 12 + 2
        y: 12 + 1
        name: root.result.sourceIcon
        tint: Theme.tertiaryLabel
        size: 12
    }
    Column {
        id: texts

        x: 12 + 16 + 12
        y: 12
        width: (badge.visible ? badge.x - 12 : parent.width - 12) - x
        spacing: 2

        ThemedText {
            width: parent.width
            text: root.result.title
            font.pixelSize: Theme.subheadline
            elide: Text.ElideRight
            wrapMode: Text.NoWrap
            maximumLineCount: 1
        }
        ThemedText {
            width: parent.width
            visible: root.result.hasSnippet
            text: root.result.snippet
            font.pixelSize: Theme.caption
            color: Theme.tertiaryLabel
            elide: Text.ElideRight
            maximumLineCount: 2
        }
    }
    Rectangle {
        id: badge

        objectName: "decisionBadge"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        visible: root.result.badge !== ""
        width: badgeText.implicitWidth + 12
        height: badgeText.implicitHeight + 4
        radius: height / 2
        color: Theme.withAlpha(Theme.label, 0.05)

        ThemedText {
            id: badgeText

            anchors.centerIn: parent
            text: root.result.badge
            font.pixelSize: Theme.caption
            color: Theme.secondaryLabel
            wrapMode: Text.NoWrap
        }
    }
}
