import QtQuick
import Ovra

// Shown when no event starts in the next 48 hours, or the calendars cannot be read.
Column {
    objectName: "emptyUpcoming"
    topPadding: 48
    bottomPadding: 48
    spacing: 8

    SymbolIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        name: "calendar.badge.clock"
        tint: Theme.tertiaryLabel
        size: 28
    }
    ThemedText {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Nothing scheduled"
        font.pixelSize: 14
        font.weight: Font.Medium
        color: Theme.secondaryLabel
    }
    ThemedText {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "No events in the next 48 hours"
        font.pixelSize: 12
        color: Theme.tertiaryLabel
    }
}
