pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Ovra

// The shown question: its title and subtitle over a two-column grid of option cards.
ColumnLayout {
    id: root

    // An OnboardingCoordinator.
    required property var coordinator
    readonly property var question: root.coordinator.currentQuestion

    spacing: 32

    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: 48
        Layout.leftMargin: 32
        Layout.rightMargin: 32
        spacing: 12

        ThemedText {
            objectName: "questionTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.question.title
            font.pixelSize: Theme.largeTitle
            font.weight: Font.DemiBold
        }
        ThemedText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.question.subtitle
            font.pixelSize: Theme.title3
            color: Theme.secondaryLabel
        }
    }
    GridLayout {
        Layout.fillWidth: true
        Layout.leftMargin: Math.max(32, (root.width - 640) / 2)
        Layout.rightMargin: Math.max(32, (root.width - 640) / 2)
        columns: 2
        columnSpacing: 12
        rowSpacing: 12

        Repeater {
            model: root.question.options

            OnboardingOptionButton {
                id: card

                required property var modelData

                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.minimumWidth: 10
                key: card.modelData.key
                label: card.modelData.label
                symbol: card.modelData.icon
                isSelected: root.coordinator.currentSelections.indexOf(card.key) >= 0
                isDisabled: root.coordinator.disabledOptions.indexOf(card.key) >= 0
                onClicked: root.coordinator.toggleOption(card.key)
            }
        }
    }
    Item {
        Layout.fillHeight: true
    }
}
