import QtQuick
import QtQuick.Layouts
import Ovra

// The shown question: its title and subtitle over a two-column grid of option cards.
ColumnLayout {
    id: root

    required property OnboardingCoordinator coordinator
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
        Layout.alignment: Qt.AlignHCenter
        Layout.fillWidth: true
        Layout.maximumWidth: 640
        Layout.leftMargin: 32
        Layout.rightMargin: 32
        columns: 2
        columnSpacing: 12
        rowSpacing: 12

        Repeater {
            model: root.question.options

            OnboardingOptionButton {
                required property var modelData

                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.minimumWidth: 10
                key: modelData.key
                label: modelData.label
                symbol: modelData.icon
                isSelected: root.coordinator.currentSelections.indexOf(modelData.key) >= 0
                isDisabled: root.coordinator.disabledOptions.indexOf(modelData.key) >= 0
                onClicked: root.coordinator.toggleOption(modelData.key)
            }
        }
    }
    Item {
        Layout.fillHeight: true
    }
}
