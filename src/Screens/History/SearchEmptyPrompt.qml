import QtQuick
import Ovra

// What the Search tab shows before anything is typed.
Column {
    id: root

    objectName: "searchPrompt"
    topPadding: 48
    bottomPadding: 48
    spacing: 8

    SymbolIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        name: "magnifyingglass"
        tint: Theme.tertiaryLabel
        size: 32
    }
    ThemedText {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Search your signals"
        font.pixelSize: Theme.subheadline
        color: Theme.secondaryLabel
    }
    ThemedText {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Find emails, messages, and events by keyword"
        font.pixelSize: Theme.caption
        color: Theme.tertiaryLabel
    }
}
