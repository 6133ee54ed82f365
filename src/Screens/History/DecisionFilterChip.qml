import QtQuick
import Ovra

// A capsule naming one kind of decision; outlined while selected.
ThemedButton {
    id: root

    required property bool isSelected

    look: "plain"
    leftPadding: 10
    rightPadding: 10
    topPadding: 4
    bottomPadding: 4
    font.pixelSize: 11
    font.weight: Font.Medium
    textColor: root.isSelected ? Theme.withAlpha(Theme.label, 0.9) : Theme.withAlpha(Theme.secondaryLabel, 0.5 * Theme.secondaryLabel.a)
    Accessible.checked: root.isSelected

    background: Rectangle {
        radius: height / 2
        color: Theme.withAlpha(Theme.label, root.isSelected ? 0.08 : 0.025)
        border.width: root.isSelected ? 1 : 0
        border.color: Theme.withAlpha(Theme.label, 0.1)

        Behavior on color {
            ColorAnimation {
                duration: 150
            }
        }
    }
}
