import QtQuick
import Ovra

// Dims the screen and shows one completion question while it is asked.
Rectangle {
    id: root

    required property var viewModel
    required property var confirmation

    color: Qt.rgba(0, 0, 0, Theme.dark ? 0.45 : 0.25)
    visible: root.confirmation.show

    // Clicks do not reach the list behind.
    MouseArea {
        anchors.fill: parent
    }
    CompletionConfirmationView {
        anchors.centerIn: parent
        confirmation: root.confirmation
        onMarkComplete: root.viewModel.confirmComplete(root.confirmation.source)
        onLocalOnly: root.viewModel.skipComplete(root.confirmation.source)
        onCancel: root.viewModel.cancelComplete(root.confirmation.source)
    }
}
