pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Ovra

// The filter chips and, under them, the spinner, the empty state or one card per day.
Column {
    id: root

    required property var viewModel
    // Index into the view model's filterNames; "All" at first.
    property int filter: 0
    // Grouped again whenever the decisions or the filter change; nothing is reloaded.
    readonly property var groups: root.viewModel.decisions.length >= 0 ? root.viewModel.groupsFor(root.filter) : []

    // Reopen pressed on a done or ignored row; the screen asks before it acts.
    signal reopenRequested(string decisionId)

    spacing: 12

    DecisionFilterBar {
        width: parent.width
        names: root.viewModel.filterNames
        selected: root.filter
        onChosen: index => root.filter = index
    }
    Item {
        objectName: "historyLoading"
        width: parent.width
        height: 200
        visible: root.viewModel.isLoading

        BusyIndicator {
            anchors.centerIn: parent
            scale: 0.7
            running: parent.visible
        }
    }
    EmptyDecisionsView {
        width: parent.width
        visible: !root.viewModel.isLoading && root.groups.length === 0
        filterName: root.viewModel.filterNames[root.filter]
    }
    Column {
        id: days

        objectName: "decisionDays"
        width: parent.width
        spacing: 32
        bottomPadding: 32
        visible: !root.viewModel.isLoading && root.groups.length > 0

        Repeater {
            model: root.groups

            DecisionDaySection {
                id: day

                required property var modelData

                width: days.width
                title: day.modelData.title
                decisions: day.modelData.decisions
                onReopen: decisionId => root.reopenRequested(decisionId)
            }
        }
    }
}
