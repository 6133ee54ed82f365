import QtQuick
import Ovra

// What the notes screen shows when no note is listed.
Item {
    id: root

    required property string subtitle

    objectName: "emptyNotes"
    height: 300

    Column {
        anchors.centerIn: parent
        spacing: 12

        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "note.text"
            tint: Theme.tertiaryLabel
            size: 36
        }
        ThemedText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "No notes"
            font.pixelSize: Theme.title3
            font.weight: Font.Medium
            color: Theme.secondaryLabel
        }
        ThemedText {
            objectName: "emptyNotesSubtitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.subtitle
            font.pixelSize: Theme.body
            color: Theme.tertiaryLabel
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
