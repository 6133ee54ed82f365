import QtQuick
import Ovra

// One segment of the History switcher.
ThemedButton {
    id: root

    required property bool isSelected

    look: "plain"
    leftPadding: 12
    rightPadding: 12
    topPadding: 5
    bottomPadding: 5
    font.pixelSize: 12
    font.weight: Font.Medium
    textColor: root.isSelected ? Theme.label : Theme.tertiaryLabel
    Accessible.checked: root.isSelected

    background: Rectangle {
        radius: 6
        color: root.isSelected ? Theme.withAlpha(Theme.label, 0.06) : "transparent"

        Behavior on color {
            ColorAnimation {
                duration: 150
            }
        }
    }
}
