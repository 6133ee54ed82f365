import QtQuick
import Ovra

// One line of a privacy summary: a symbol and a text.
Row {
    id: root

    property string icon
    property string text

    spacing: 6

    Item {
        width: 12
        height: line.height

        SymbolIcon {
            anchors.centerIn: parent
            name: root.icon
            size: 9
            tint: Theme.tertiaryLabel
        }
    }
    ThemedText {
        id: line

        text: root.text
        color: Theme.secondaryLabel
        font.pixelSize: 11
    }
}
