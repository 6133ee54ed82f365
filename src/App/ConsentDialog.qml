import QtQuick
import Ovra

// The consent question asked before this machine's calendars, reminders or address book are
// first read, over the window.
Rectangle {
    id: root

    required property var viewModel

    color: Qt.rgba(0, 0, 0, 0.25)

    MouseArea {
        anchors.fill: parent
    }

    ConsentDialogView {
        anchors.centerIn: parent
        height: implicitHeight
        viewModel: root.viewModel
    }
}
