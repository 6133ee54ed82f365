import QtQuick
import Ovra

// One note already written on the item: its first line and when it was written.
Item {
    id: root

    // text, hasReminder, timeText.
    required property var note

    height: 16

    SymbolIcon {
        id: icon

        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        name: root.note.hasReminder ? "bell.fill" : "note.text"
        tint: root.note.hasReminder ? Theme.withAlpha(Theme.orange, 0.6) : Theme.withAlpha(Theme.tertiaryLabel, 0.5)
        size: 8
    }
    ThemedText {
        anchors.left: icon.right
        anchors.leftMargin: 6
        anchors.right: time.left
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        text: root.note.text
        font.pixelSize: Theme.subheadline
        color: Theme.withAlpha(Theme.secondaryLabel, 0.7)
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    ThemedText {
        id: time

        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        text: root.note.timeText
        font.pixelSize: 9
        color: Theme.withAlpha(Theme.tertiaryLabel, 0.4)
        wrapMode: Text.NoWrap
    }
}
