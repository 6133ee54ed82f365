pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Ovra

// The events of the next 48 hours from this machine's calendars, one card per day. Read-only;
// each showing loads the list again.
Rectangle {
    id: root

    required property var viewModel

    color: Theme.windowBackground
    Component.onCompleted: root.viewModel.appear()

    Flickable {
        id: scroller

        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: content

            x: Math.max(48, (scroller.width - width) / 2)
            y: 48
            width: Math.min(700, scroller.width - 96)
            spacing: 16

            UpcomingHeader {}
            Item {
                objectName: "upcomingLoading"
                width: parent.width
                height: 200
                visible: root.viewModel.isLoading

                BusyIndicator {
                    anchors.centerIn: parent
                    scale: 0.7
                    running: parent.visible
                }
            }
            EmptyUpcomingView {
                width: parent.width
                visible: !root.viewModel.isLoading && root.viewModel.groupedEvents.length === 0
            }
            Column {
                id: days

                objectName: "upcomingDays"
                width: parent.width
                spacing: 24
                bottomPadding: 32
                visible: !root.viewModel.isLoading && root.viewModel.groupedEvents.length > 0

                Repeater {
                    model: root.viewModel.groupedEvents

                    UpcomingDaySection {
                        id: day

                        required property var modelData

                        width: days.width
                        viewModel: root.viewModel
                        date: day.modelData.date
                        events: day.modelData.events
                    }
                }
            }
        }
    }
}
