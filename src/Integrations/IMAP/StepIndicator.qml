import QtQuick
import Ovra

// Dots for the wizard's steps joined by bars; everything up to the current step in the accent
// colour.
Row {
    id: root

    required property int currentStep
    required property int totalSteps

    spacing: 8

    Repeater {
        model: Array.from({
                "length": Math.max(root.totalSteps, 0)
            }, (_, i) => ({
                    "dotReached": i <= root.currentStep,
                    "barReached": i < root.currentStep,
                    "last": i === root.totalSteps - 1
                }))

        Row {
            id: segment

            required property var modelData

            spacing: 8

            Rectangle {
                objectName: "stepDot"
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 8
                radius: 4
                color: segment.modelData.dotReached ? Theme.accent : Theme.separator
            }
            Rectangle {
                objectName: "stepBar"
                anchors.verticalCenter: parent.verticalCenter
                visible: !segment.modelData.last
                width: 40
                height: 2
                color: segment.modelData.barReached ? Theme.accent : Theme.separator
            }
        }
    }
}
