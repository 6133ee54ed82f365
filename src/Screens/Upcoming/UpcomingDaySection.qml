pragma ComponentBehavior: Bound
import QtQuick
import Ovra

// One day: its title in capitals over a card with a row per event, earliest first.
Column {
    id: root

    required property var viewModel
    required property date date
    required property var events

    spacing: 8

    ThemedText {
        objectName: "upcomingDayTitle"
        text: root.viewModel.dayTitle(root.date).toLocaleUpperCase()
        font.pixelSize: 11
        font.weight: Font.Medium
        font.letterSpacing: 0.5
        color: Theme.tertiaryLabel
    }
    Rectangle {
        width: parent.width
        height: rows.implicitHeight + 24
        radius: 10
        color: Theme.withAlpha(Theme.label, 0.025)

        Column {
            id: rows

            x: 12
            y: 12
            width: parent.width - 24

            Repeater {
                model: root.events

                UpcomingEventRow {
                    id: row

                    required property var modelData

                    width: rows.width
                    event: row.modelData
                    timeText: root.viewModel.timeText(row.modelData.start)
                    onOpenCalendar: root.viewModel.openCalendarApp()
                }
            }
        }
    }
}
