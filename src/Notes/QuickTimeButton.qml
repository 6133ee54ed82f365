import QtQuick
import Ovra

// One quick answer to "When should I remind you?".
ThemedButton {
    id: root

    look: "plain"
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    bottomPadding: 4
    font.pixelSize: Theme.subheadline
    textColor: Theme.label

    background: Rectangle {
        radius: 6
        color: Theme.withAlpha(Theme.label, root.down ? 0.1 : 0.05)
    }
}
