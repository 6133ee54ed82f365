import QtQuick
import Ovra

// One segment of a segmented picker: accent-filled while selected.
ThemedButton {
    id: root

    property bool selected

    look: "plain"
    font.pixelSize: Theme.subheadline
    Accessible.checked: root.selected

    contentItem: ThemedText {
        text: root.text
        font: root.font
        color: root.selected ? Theme.textOnAccent : Theme.label
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.NoWrap
    }
    background: Rectangle {
        radius: Theme.controlRadius - 1
        color: root.selected ? Theme.accent : "transparent"
    }
}
