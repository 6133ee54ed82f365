import QtQuick
import Ovra

// The floating menu panel: the four main screens, a divider, then History and Settings in a
// smaller, quieter style, and the application's "Check for Updates..." and "Quit Ovra" commands
// under a second divider. It fades in while sliding down 4 points each time it opens.
Item {
    id: root

    // Rows of the dashboard's destinations: title, symbol, supporting.
    required property var destinations
    // Titles of the destinations whose screens are built.
    required property var available
    required property string currentDestination
    // Whether the updater may start a check now.
    required property bool canCheckForUpdates
    property bool appeared: false

    signal chosen(string title)
    signal checkForUpdates
    signal quitRequested

    width: 180
    height: panel.height
    opacity: root.appeared ? 1 : 0
    onVisibleChanged: root.appeared = root.visible
    Component.onCompleted: root.appeared = root.visible
    transform: Translate {
        y: root.appeared ? 0 : -4

        Behavior on y {
            NumberAnimation {
                duration: 140
            }
        }
    }

    Behavior on opacity {
        NumberAnimation {
            duration: 140
        }
    }

    // Shadows: a wide soft one 8 points down and a thin edge.
    Rectangle {
        anchors.fill: panel
        anchors.margins: -4
        anchors.topMargin: 4
        anchors.bottomMargin: -12
        radius: 16
        color: Qt.rgba(0, 0, 0, 0.12)
    }
    Rectangle {
        anchors.fill: panel
        anchors.margins: -1
        radius: 13
        color: Qt.rgba(0, 0, 0, 0.1)
    }

    Rectangle {
        id: panel

        width: root.width
        height: column.implicitHeight + 16
        radius: 12
        color: Theme.controlBackground

        Column {
            id: column

            x: 6
            y: 8
            width: parent.width - 12
            spacing: 2

            NavMenuItem {
                width: parent.width
                row: root.destinations[0]
                enabled: root.available.indexOf(row.title) >= 0
                onClicked: root.chosen(row.title)
            }
            NavMenuItem {
                width: parent.width
                row: root.destinations[1]
                enabled: root.available.indexOf(row.title) >= 0
                onClicked: root.chosen(row.title)
            }
            NavMenuItem {
                width: parent.width
                row: root.destinations[2]
                enabled: root.available.indexOf(row.title) >= 0
                onClicked: root.chosen(row.title)
            }
            NavMenuItem {
                width: parent.width
                row: root.destinations[3]
                enabled: root.available.indexOf(row.title) >= 0
                onClicked: root.chosen(row.title)
            }
            MenuDivider {
                width: parent.width
            }
            NavMenuItem {
                width: parent.width
                row: root.destinations[4]
                enabled: root.available.indexOf(row.title) >= 0
                onClicked: root.chosen(row.title)
            }
            NavMenuItem {
                width: parent.width
                row: root.destinations[5]
                enabled: root.available.indexOf(row.title) >= 0
                onClicked: root.chosen(row.title)
            }
            MenuDivider {
                width: parent.width
            }
            NavMenuItem {
                width: parent.width
                row: ({
                        "title": "Check for Updates...",
                        "symbol": "arrow.down.circle.fill",
                        "supporting": true
                    })
                enabled: root.canCheckForUpdates
                onClicked: root.checkForUpdates()
            }
            NavMenuItem {
                width: parent.width
                row: ({
                        "title": "Quit Ovra",
                        "symbol": "xmark",
                        "supporting": true
                    })
                onClicked: root.quitRequested()
            }
        }
    }
}
