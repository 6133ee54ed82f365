import QtQuick
import Ovra

// Shown while the gate waits for a stored session or reads the onboarding step.
Rectangle {
    id: root

    color: Theme.windowBackground

    Column {
        anchors.centerIn: parent
        spacing: 16

        ProgressRing {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 32 * 0.8
            height: 32 * 0.8
            running: true
            color: Theme.secondaryLabel
            lineWidth: 3
        }
        ThemedText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Loading..."
            font.pixelSize: 13
            color: Theme.secondaryLabel
        }
    }
}
