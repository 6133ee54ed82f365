import QtQuick
import QtQuick.Layouts
import Ovra

// The AI block that opens the Features section: the summaries switch and, while it is on,
// the connection status and the summaries left today.
ColumnLayout {
    id: root

    // The screen's AISettingsViewModel.
    required property var viewModel

    function dotColor(kind: string): color {
        switch (kind) {
        case "connected":
            return Theme.green;
        case "invalidKey":
        case "rateLimited":
            return Theme.red;
        case "networkError":
            return Theme.orange;
        default:
            return Theme.gray;
        }
    }

    Layout.fillWidth: true
    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        ThemedText {
            Layout.fillWidth: true
            text: "Enable AI Summaries"
        }
        ThemedSwitch {
            objectName: "aiSwitch"
            checked: root.viewModel.isEnabled
            onToggled: root.viewModel.isEnabled = checked
        }
    }
    RowLayout {
        objectName: "aiStatusLine"
        Layout.fillWidth: true
        visible: root.viewModel.isEnabled
        spacing: 6

        Rectangle {
            objectName: "aiStatusDot"
            implicitWidth: 8
            implicitHeight: 8
            radius: 4
            color: root.dotColor(root.viewModel.statusKind)
        }
        ThemedText {
            objectName: "aiStatusText"
            Layout.fillWidth: true
            text: root.viewModel.statusText
            font.pixelSize: Theme.subheadline
            color: Theme.secondaryLabel
        }
        ThemedText {
            objectName: "aiRemaining"
            text: root.viewModel.remainingToday + " left today"
            font.pixelSize: Theme.subheadline
            color: Theme.tertiaryLabel
        }
    }
}
