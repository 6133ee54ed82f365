import QtQuick
import Ovra

// Two blue circles that grow for one half-breath and shrink for the next; the phase text goes
// to the parent. The timer runs only while the orb is on screen.
Item {
    id: root

    property int breathDuration: 4000
    property bool isExpanded: false

    signal phaseChanged(string phase)

    Rectangle {
        // The glow: a soft disc that widens with the breath.
        anchors.centerIn: parent
        width: root.isExpanded ? 240 : 160
        height: width
        radius: width / 2
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop {
                position: 0
                color: Qt.rgba(0, 0.48, 1, 0.12)
            }
            GradientStop {
                position: 0.5
                color: Qt.rgba(0, 0.48, 1, 0.3)
            }
            GradientStop {
                position: 1
                color: Qt.rgba(0, 0.48, 1, 0.12)
            }
        }
        Behavior on width {
            NumberAnimation {
                // Restarted by the breath below for as long as the orb is shown.
                readonly property bool endless: true

                duration: root.breathDuration
            }
        }
    }
    Rectangle {
        // The core.
        anchors.centerIn: parent
        width: root.isExpanded ? 120 : 80
        height: width
        radius: width / 2
        color: Qt.rgba(0, 0.48, 1, 0.6)
        border.width: width / 6
        border.color: Qt.rgba(0, 0.48, 1, 0.4)
        Behavior on width {
            NumberAnimation {
                // Restarted by the breath below for as long as the orb is shown.
                readonly property bool endless: true

                duration: root.breathDuration
            }
        }
    }

    onIsExpandedChanged: root.phaseChanged(root.isExpanded ? "Breathe in" : "Breathe out")

    // 0.1 s after the orb appears it breathes in; then every half-breath it turns over.
    SequentialAnimation {
        running: root.visible

        PauseAnimation {
            duration: 100
        }
        PropertyAction {
            target: root
            property: "isExpanded"
            value: true
        }
        SequentialAnimation {
            loops: Animation.Infinite

            PauseAnimation {
                duration: root.breathDuration
            }
            PropertyAction {
                target: root
                property: "isExpanded"
                value: false
            }
            PauseAnimation {
                duration: root.breathDuration
            }
            PropertyAction {
                target: root
                property: "isExpanded"
                value: true
            }
        }
    }
}
