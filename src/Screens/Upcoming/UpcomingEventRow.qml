import QtQuick
import Ovra

// One event: start time, title and location, its length and a button to the calendar
// application.
Item {
    id: root

    // An event of UpcomingViewModel: eventId, title, start, location, hasLocation, duration.
    required property var event
    required property string timeText

    signal openCalendar

    objectName: "upcomingEvent"
    implicitHeight: Math.max(44, texts.implicitHeight + 16)

    ThemedText {
        id: time

        x: 8
        width: 65
        anchors.verticalCenter: parent.verticalCenter
        text: root.timeText
        font.pixelSize: 13
        font.weight: Font.DemiBold
        wrapMode: Text.NoWrap
    }
    Column {
        id: texts

        x: time.x + time.width + 12
        width: (duration.visible ? duration.x : openButton.x) - 12 - x
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        ThemedText {
            width: parent.width
            text: root.event.title
            font.pixelSize: 14
            elide: Text.ElideRight
            wrapMode: Text.NoWrap
            maximumLineCount: 1
        }
        ThemedText {
            width: parent.width
            visible: root.event.hasLocation
            text: root.event.location
            font.pixelSize: 12
            color: Theme.tertiaryLabel
            elide: Text.ElideRight
            wrapMode: Text.NoWrap
            maximumLineCount: 1
        }
    }
    Rectangle {
        id: duration

        objectName: "durationBadge"
        anchors.right: openButton.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        visible: root.event.duration !== ""
        width: durationText.implicitWidth + 16
        height: durationText.implicitHeight + 8
        radius: height / 2
        color: Theme.withAlpha(Theme.label, 0.04)

        ThemedText {
            id: durationText

            anchors.centerIn: parent
            text: root.event.duration
            font.pixelSize: 10
            font.weight: Font.Medium
            color: Theme.tertiaryLabel
            wrapMode: Text.NoWrap
        }
    }
    ThemedButton {
        id: openButton

        objectName: "openCalendarButton"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        look: "plain"
        leftPadding: 8
        rightPadding: 8
        topPadding: 4
        bottomPadding: 4
        text: "Open Calendar"
        font.pixelSize: 11
        font.weight: Font.Medium
        textColor: Theme.secondaryLabel
        background: Rectangle {
            radius: height / 2
            color: Theme.withAlpha(Theme.label, 0.06)
        }
        onClicked: root.openCalendar()
    }
}
