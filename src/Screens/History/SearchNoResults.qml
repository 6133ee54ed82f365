import QtQuick
import Ovra

// A search that found nothing, with the text that was searched for.
Column {
    id: root

    required property string query

    objectName: "searchNoResults"
    topPadding: 48
    bottomPadding: 48
    spacing: 8

    ThemedText {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: "No results for \"" + root.query + "\""
        font.pixelSize: Theme.subheadline
        color: Theme.secondaryLabel
    }
    ThemedText {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Try a different search term"
        font.pixelSize: Theme.caption
        color: Theme.tertiaryLabel
    }
}
