import QtQuick
import Ovra

// A text-only action of the item detail.
ThemedButton {
    id: root

    property color color: Theme.secondaryLabel

    look: "plain"
    font.pixelSize: 12
    font.weight: Font.Medium

    contentItem: ThemedText {
        text: root.text
        font: root.font
        color: root.color
        wrapMode: Text.NoWrap
    }
}
