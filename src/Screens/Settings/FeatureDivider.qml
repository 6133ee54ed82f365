import QtQuick
import QtQuick.Layouts
import Ovra

// The faint rule between the rows of the Features section.
Rectangle {
    Layout.fillWidth: true
    implicitHeight: 1
    color: Theme.separator
    opacity: 0.4
}
