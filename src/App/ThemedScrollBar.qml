import QtQuick
import QtQuick.Controls.Basic
import Ovra

// A slim vertical scroll bar, always shown while the content is taller than its view.
ScrollBar {
    id: root

    required property bool overflowing

    policy: root.overflowing ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
    contentItem: Rectangle {
        implicitWidth: 5
        radius: 2.5
        color: Theme.tertiaryLabel
    }
}
