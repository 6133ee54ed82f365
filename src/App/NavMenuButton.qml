import QtQuick
import Ovra

// The dashboard's one menu button: three lines, brighter under the pointer.
MouseArea {
    id: root

    width: 24
    height: 24
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: "Menu"

    SymbolIcon {
        anchors.centerIn: parent
        name: "line.3.horizontal"
        tint: Theme.secondaryLabel
        size: 14
        opacity: root.containsMouse ? 0.9 : 0.65
    }
}
