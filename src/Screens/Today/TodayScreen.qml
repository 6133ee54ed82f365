import QtQuick
import Ovra

// The day's focus items: header, brief, then placeholders, the list or the empty line; the
// completion questions float above it. Starts a load each time it is shown.
Rectangle {
    id: root

    required property var viewModel
    readonly property bool empty: root.viewModel.itemCount === 0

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

            TodayHeader {
                width: parent.width
                dateText: root.viewModel.dateText
                isLoading: root.viewModel.isLoading
                streakCount: root.viewModel.streakCount
                onRefresh: root.viewModel.refresh()
            }
            Item {
                width: 1
                height: 32
            }
            TodayDirective {
                x: 26
                width: parent.width - 26
                briefText: root.viewModel.morningBriefText
                isLoading: root.viewModel.isLoadingBrief
            }
            Item {
                width: 1
                height: 40
            }
            SkeletonTodayList {
                objectName: "skeletonList"
                width: parent.width
                itemCount: 5
                visible: root.empty && root.viewModel.isLoading
            }
            TodayList {
                objectName: "todayList"
                width: parent.width
                viewModel: root.viewModel
                visible: !root.empty
            }
            ThemedText {
                objectName: "emptyState"
                topPadding: 8
                text: "You're clear."
                font.pixelSize: 14
                color: Theme.secondaryLabel
                visible: root.empty && !root.viewModel.isLoading
            }
            Item {
                width: 1
                height: 80
            }
        }
    }

    ConfirmationOverlay {
        anchors.fill: parent
        viewModel: root.viewModel
        confirmation: root.viewModel.notionConfirmation
    }
    ConfirmationOverlay {
        anchors.fill: parent
        viewModel: root.viewModel
        confirmation: root.viewModel.remindersConfirmation
    }
    ConfirmationOverlay {
        anchors.fill: parent
        viewModel: root.viewModel
        confirmation: root.viewModel.todoistConfirmation
    }
}
