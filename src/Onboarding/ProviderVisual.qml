import QtQuick
import Ovra

// How a provider is drawn, looked up by its id: symbol and colour for rows and plain tiles,
// the logo for tiles that have one.
QtObject {
    id: root

    required property string providerId

    readonly property var table: ({
            "google": ["envelope.fill", Theme.red, ""],
            "slack": ["number", Theme.purple, "SlackLogo"],
            "notion": ["doc.text", Theme.label, "NotionLogo"],
            "linear": ["checklist", Theme.indigo, "LinearLogo"],
            "outlook": ["envelope", Theme.blue, "OutlookLogo"],
            "teams": ["bubble.left.and.bubble.right", Theme.purple, "TeamsLogo"],
            "todoist": ["checkmark.circle", Theme.red, "TodoistLogo"],
            "ticktick": ["checkmark.circle.fill", Theme.blue, "tickticklogo"],
            "imap": ["envelope.badge", Theme.teal, ""],
            "appleReminders": ["checklist", Theme.orange, ""],
            "appleCalendar": ["calendar", Theme.red, ""]
        })
    readonly property var entry: root.table[root.providerId] ?? ["", Theme.secondaryLabel, ""]
    readonly property string symbol: root.entry[0]
    readonly property color color: root.entry[1]
    readonly property string logo: root.entry[2] === "" ? "" : "qrc:/Ovra/logos/" + root.entry[2] + ".svg"
}
