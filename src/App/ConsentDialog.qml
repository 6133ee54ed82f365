import QtQuick
import Ovra

// The consent question asked before this machine's calendars or reminders are first read.
Rectangle {
    id: root

    signal consented
    signal cancelled

    color: Qt.rgba(0, 0, 0, 0.25)

    MouseArea {
        anchors.fill: parent
    }

    Rectangle {
        anchors.centerIn: parent
        width: 420
        height: content.implicitHeight + 60
        radius: 12
        color: Theme.controlBackground
        border.width: 1
        border.color: Theme.separator

        Column {
            id: content

            anchors.fill: parent
            anchors.margins: 30
            spacing: 20

            ThemedText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Enable iMessage Integration"
                font.pixelSize: Theme.title2
                font.weight: Font.DemiBold
            }
            ThemedText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Experimental Feature"
                color: Theme.orange
                font.pixelSize: Theme.caption
                font.weight: Font.Medium
            }
            ThemedText {
                width: parent.width
                text: "By enabling this feature, OVRA will:\n\u2022 Read your local Messages database\n\u2022 Index message text for search\n\u2022 Store an encrypted copy on your device"
                font.pixelSize: Theme.subheadline
            }
            ThemedText {
                width: parent.width
                text: "Privacy guarantees:\n\u2713 No data ever leaves your device\n\u2713 Read-only \u2014 cannot send or modify messages\n\u2713 You can delete all data at any time"
                font.pixelSize: Theme.subheadline
            }
            ThemedText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "This feature may break with future macOS updates. If the Messages database format changes, OVRA will automatically disable this feature."
                color: Theme.tertiaryLabel
                font.pixelSize: Theme.caption
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12

                ThemedButton {
                    look: "plain"
                    text: "Cancel"
                    textColor: Theme.secondaryLabel
                    onClicked: root.cancelled()
                }
                ThemedButton {
                    look: "prominent"
                    text: "I Understand, Enable"
                    onClicked: root.consented()
                }
            }
        }
    }
}
