import QtQuick
import Ovra

// Refresh control (a spinner while loading), today's date and the streak badge.
Item {
    id: root

    property string dateText
    property bool isLoading
    property int streakCount

    signal refresh

    implicitHeight: Math.max(date.implicitHeight, badge.implicitHeight)

    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16

            ProgressRing {
                objectName: "refreshSpinner"
                anchors.centerIn: parent
                width: 11
                height: 11
                lineWidth: 1.6
                running: root.isLoading
                color: Theme.secondaryLabel
                visible: root.isLoading
            }
            ThemedButton {
                objectName: "refreshButton"
                anchors.fill: parent
                look: "plain"
                visible: !root.isLoading
                Accessible.name: "Refresh"
                contentItem: SymbolIcon {
                    name: "arrow.clockwise"
                    tint: Theme.secondaryLabel
                    size: 14
                }
                onClicked: root.refresh()
            }
        }
        ThemedText {
            id: date

            objectName: "dateText"
            anchors.verticalCenter: parent.verticalCenter
            text: root.dateText
            font.pixelSize: 24
            font.weight: Font.DemiBold
            font.letterSpacing: -0.3
            wrapMode: Text.NoWrap
        }
    }
    StreakTrackerView {
        id: badge

        objectName: "streakBadge"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        streakCount: root.streakCount
    }
}
