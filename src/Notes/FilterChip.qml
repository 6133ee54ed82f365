import QtQuick
import Ovra

// One capsule of the notes screen's date and order choices.
ThemedButton {
    id: root

    property bool selected: false

    look: "plain"
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    leftPadding: 12
    rightPadding: 12
    topPadding: 5
    bottomPadding: 5
    font.pixelSize: Theme.subheadline
    font.weight: Font.Medium
    textColor: root.selected ? Theme.withAlpha(Theme.label, 0.9) : Theme.withAlpha(Theme.secondaryLabel, 0.5)

    background: Rectangle {
        radius: height / 2
        color: Theme.withAlpha(Theme.label, root.selected ? 0.08 : 0.025)
    }
}
