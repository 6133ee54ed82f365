import QtQuick
import Ovra

// One figure with its caption, such as a count of indexed messages.
Column {
    id: root

    property string value
    property string label

    spacing: 1

    ThemedText {
        objectName: "statValue"
        text: root.value
        font.pixelSize: 13
        font.weight: Font.Medium
    }
    ThemedText {
        objectName: "statLabel"
        text: root.label
        color: Theme.tertiaryLabel
        font.pixelSize: 9
    }
}
