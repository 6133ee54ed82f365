import QtQuick
import Ovra

// One answer of a confirmation card: full width, centred text, or a spinner with
// "Updating..." while busy.
ThemedButton {
    id: root

    property color color: Theme.label
    property bool busy

    look: "plain"
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    topPadding: 12
    bottomPadding: 12
    font.pixelSize: 13
    font.weight: Font.Medium
    // The card shows its updating state; it is not greyed out as a whole.
    opacity: 1

    contentItem: Item {
        // One line of the answer's text.
        implicitHeight: Math.ceil(root.font.pixelSize * 1.25)

        Row {
            anchors.centerIn: parent
            spacing: 6

            ProgressRing {
                anchors.verticalCenter: parent.verticalCenter
                width: 12
                height: 12
                lineWidth: 1.6
                running: root.busy
                color: root.color
                visible: root.busy
            }
            ThemedText {
                anchors.verticalCenter: parent.verticalCenter
                text: root.busy ? "Updating..." : root.text
                font: root.font
                color: root.color
                wrapMode: Text.NoWrap
            }
        }
    }
}
