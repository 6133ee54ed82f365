import QtQuick
import Ovra

// The screen's title and what it covers.
Column {
    spacing: 4

    ThemedText {
        text: "Upcoming"
        font.pixelSize: 17
        font.weight: Font.Medium
        color: Theme.secondaryLabel
    }
    ThemedText {
        text: "Next 48 hours"
        font.pixelSize: 12
        color: Theme.tertiaryLabel
    }
}
