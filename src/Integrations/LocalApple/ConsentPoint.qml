import QtQuick
import Ovra

// A bullet line of a consent dialog.
Row {
    id: root

    property string text

    spacing: 8

    Rectangle {
        y: 6
        width: 4
        height: 4
        radius: 2
        color: Theme.tertiaryLabel
    }
    ThemedText {
        width: Math.max(0, root.width - 12)
        text: root.text
        wrapMode: Text.Wrap
        color: Theme.secondaryLabel
        font.pixelSize: Theme.subheadline
    }
}
