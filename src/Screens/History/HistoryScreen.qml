import QtQuick
import Ovra

// What the user decided in the last 30 days, and a search over the items the app holds. Only
// the chosen tab's content exists, so switching tabs starts the other one afresh.
Rectangle {
    id: root

    required property var viewModel
    property string selectedTab: "Decisions"

    // A confirmed Reopen on a row; the question sits over the whole screen.
    function askReopen(decisionId: string) {
        reopenQuestion.decisionId = decisionId;
        reopenQuestion.open();
    }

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

            HistoryHeader {
                width: parent.width
                selectedTab: root.selectedTab
                onTabChosen: tab => root.selectedTab = tab
            }
            Loader {
                width: parent.width
                sourceComponent: root.selectedTab === "Decisions" ? decisionsTab : searchTab
            }
        }
    }

    Component {
        id: decisionsTab

        DecisionsTabContent {
            // qmllint disable unqualified
            viewModel: root.viewModel
            onReopenRequested: decisionId => root.askReopen(decisionId)
            // qmllint enable unqualified
        }
    }
    Component {
        id: searchTab

        SearchTabContent {
            // qmllint disable unqualified
            viewModel: root.viewModel
            // qmllint enable unqualified
        }
    }

    ReopenConfirmDialog {
        id: reopenQuestion

        property string decisionId

        onConfirmed: root.viewModel.reopenDecision(reopenQuestion.decisionId)
    }
}
