import QtQuick
import QtQuick.Layouts
import Ovra

// A titled card of the settings screen; its children are stacked inside the card.
ColumnLayout {
    id: root

    required property string title
    default property alias content: card.data

    Layout.fillWidth: true
    spacing: 8

    ThemedText {
        objectName: "sectionTitle"
        text: root.title.toUpperCase()
        font.pixelSize: Theme.subheadline
        font.weight: Font.Medium
        font.letterSpacing: 0.5
        color: Theme.tertiaryLabel
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: card.implicitHeight + 2 * Theme.spacing
        radius: 10
        color: Theme.cardFill

        ColumnLayout {
            id: card

            x: Theme.spacing
            y: Theme.spacing
            width: parent.width - 2 * Theme.spacing
            spacing: 0
        }
    }
}
