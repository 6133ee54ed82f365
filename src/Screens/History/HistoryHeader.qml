pragma ComponentBehavior: Bound
import QtQuick
import Ovra

// The screen's title and the Decisions / Search switcher.
Column {
    id: root

    required property string selectedTab

    signal tabChosen(string tab)

    spacing: 12

    ThemedText {
        text: "History"
        font.pixelSize: 17
        font.weight: Font.Medium
        color: Theme.secondaryLabel
    }
    Rectangle {
        width: tabs.implicitWidth + 4
        height: tabs.implicitHeight + 4
        radius: 8
        color: Theme.withAlpha(Theme.label, 0.03)

        Row {
            id: tabs

            x: 2
            y: 2

            Repeater {
                model: ["Decisions", "Search"]

                HistoryTabButton {
                    id: tab

                    required property string modelData

                    objectName: "historyTab_" + tab.modelData
                    text: tab.modelData
                    isSelected: root.selectedTab === tab.modelData
                    onClicked: root.tabChosen(tab.modelData)
                }
            }
        }
    }
}
