import QtQuick
import Ovra

// One menu row: the destination's symbol and title, with a faint highlight under the pointer.
// A destination whose screen is not built yet is shown dimmed and cannot be chosen.
MouseArea {
    id: root

    // One row of the dashboard's destinations: title, symbol, supporting.
    required property var row
    readonly property string title: root.row.title
    readonly property string symbol: root.row.symbol
    readonly property bool isSupporting: root.row.supporting

    objectName: "navItem_" + root.title
    implicitHeight: row.implicitHeight + (root.isSupporting ? 12 : 16)
    hoverEnabled: true
    opacity: root.enabled ? 1 : 0.45
    Accessible.role: Accessible.MenuItem
    Accessible.name: root.title

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: root.containsMouse && root.enabled ? Theme.withAlpha(Theme.label, 0.06) : "transparent"
    }

    Row {
        id: row

        x: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        Item {
            width: 16
            height: 16
            anchors.verticalCenter: parent.verticalCenter

            SymbolIcon {
                anchors.centerIn: parent
                name: root.symbol
                tint: Theme.withAlpha(Theme.secondaryLabel, root.isSupporting ? 0.28 : 0.35)
                size: root.isSupporting ? 11 : 12
            }
        }
        ThemedText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            wrapMode: Text.NoWrap
            font.pixelSize: root.isSupporting ? 12 : 13
            font.weight: Font.Medium
            color: root.isSupporting ? Theme.withAlpha(Theme.secondaryLabel, 0.75) : Theme.withAlpha(Theme.label, 0.9)
        }
    }
}
