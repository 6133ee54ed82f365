import QtQuick
import Ovra

// One chip of the composer: a quick intent or a rewrite of the draft.
ThemedButton {
    id: root

    property int chipRadius: 12

    look: "plain"
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    leftPadding: 10
    rightPadding: 10
    topPadding: 5
    bottomPadding: 5
    font.pixelSize: Theme.subheadline
    textColor: Theme.secondaryLabel

    background: Rectangle {
        radius: root.chipRadius
        color: Theme.withAlpha(Theme.secondaryLabel, 0.1)
    }
}
