import QtQuick
import Ovra

// A guarantee line of a consent dialog: a green symbol and a text, wrapped to the line's width.
Row {
    id: root

    property string icon
    property string text

    spacing: 8

    SymbolIcon {
        y: 2
        name: root.icon
        size: 12
        tint: Theme.green
    }
    ThemedText {
        width: Math.max(0, root.width - 20)
        text: root.text
        wrapMode: Text.Wrap
        font.pixelSize: Theme.subheadline
    }
}
