import QtQuick
import Ovra

// The calm full-window welcome: a greeting by time of day, a slowly breathing orb, and the
// status of the sync that runs meanwhile, with Skip once it has finished.
Rectangle {
    id: root

    property string userName
    property string greeting
    property string syncStatus
    property bool canSkip
    property string breathPhase: "Breathe in"

    signal skip

    color: Theme.windowBackground

    // Swallows clicks, so nothing underneath reacts while the overlay shows.
    MouseArea {
        anchors.fill: parent
    }

    Column {
        anchors.centerIn: parent
        spacing: 40

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8

            ThemedText {
                objectName: "greeting"
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.greeting
                wrapMode: Text.NoWrap
                font.pixelSize: Theme.largeTitle
                font.weight: Font.Medium
            }
            ThemedText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Take a moment to breathe"
                wrapMode: Text.NoWrap
                font.pixelSize: Theme.title3
                color: Theme.secondaryLabel
            }
        }

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 20

            BreathingOrb {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 240
                height: 240
                breathDuration: 4000
                onPhaseChanged: phase => root.breathPhase = phase
            }
            ThemedText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.breathPhase
                wrapMode: Text.NoWrap
                font.pixelSize: Theme.subheadline
                color: Theme.secondaryLabel
            }
        }

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16
            bottomPadding: 40

            ThemedText {
                objectName: "syncStatus"
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.syncStatus
                wrapMode: Text.NoWrap
                font.pixelSize: Theme.caption
                color: Theme.withAlpha(Theme.secondaryLabel, 0.6)
            }
            ThemedButton {
                objectName: "skipButton"
                anchors.horizontalCenter: parent.horizontalCenter
                look: "plain"
                text: "Skip"
                textColor: Theme.secondaryLabel
                font.pixelSize: Theme.caption
                enabled: root.canSkip
                opacity: root.canSkip ? 1 : 0
                Behavior on opacity {
                    NumberAnimation {
                        duration: 300
                    }
                }
                onClicked: root.skip()
            }
        }
    }
}
