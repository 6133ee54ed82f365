import QtQuick
import Ovra

// A guarantee line of a consent dialog: a green symbol and a text.
Row {
    id: root

    property string icon
    property string text

    spacing: 8

    SymbolIcon {
        anchors.verticalCenter: parent.verticalCenter
        name: root.icon
        size: 12
        tint: Theme.green
    }
    ThemedText {
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        font.pixelSize: Theme.subheadline
    }
}
