import QtQuick
import QtQuick.Controls.Basic
import Ovra

// A slim vertical scroll bar, always shown while the content is taller than its view.
ScrollBar {
    id: root

    required property bool overflowing

    policy: root.overflowing ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
    contentItem: Rectangle {
        objectName: "scrollThumb"
        implicitWidth: 5
        radius: 2.5
        color: Theme.tertiaryLabel
        // A thumb as long as the track has nothing to scroll; "as needed" shows it only while
        // the bar is in use.
        visible: root.size < 1.0 && (root.policy === ScrollBar.AlwaysOn || root.active)
    }
}
