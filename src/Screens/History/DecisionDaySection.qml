pragma ComponentBehavior: Bound
import QtQuick
import Ovra

// One day: its title in capitals over a card with a row per decision, newest first.
Column {
    id: root

    required property string title
    required property var decisions

    signal reopen(string decisionId)

    spacing: 8

    ThemedText {
        objectName: "dayTitle"
        text: root.title.toLocaleUpperCase()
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
                model: root.decisions

                DecisionRow {
                    id: row

                    required property var modelData

                    width: rows.width
                    decision: row.modelData
                    onReopen: root.reopen(row.modelData.decisionId)
                }
            }
        }
    }
}
