import QtQuick
import QtQuick.Controls.Basic
import Ovra

// The evening report: today's date, how much was completed, the reflection on the day (or a
// progress row while it is written) and a card per completed item, one unfolded at a time.
Rectangle {
    id: root

    // An EveningReportViewModel, new for every visit.
    required property var viewModel
    property string selectedItemId: ""

    objectName: "eveningReport"
    color: Theme.windowBackground

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48 + 80
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column

            y: 48
            x: Math.max(48, (parent.width - 700) / 2 + 48)
            width: Math.min(parent.width, 700) - 96

            Column {
                width: parent.width
                bottomPadding: 24
                spacing: 8

                ThemedText {
                    objectName: "reportDate"
                    text: root.viewModel.dateText
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                    color: Theme.withAlpha(Theme.label, 0.9 * Theme.label.a)
                }
                ThemedText {
                    objectName: "reportCount"
                    width: parent.width
                    text: root.viewModel.countText
                    font.pixelSize: Theme.body
                    color: Theme.withAlpha(Theme.secondaryLabel, 0.7 * Theme.secondaryLabel.a)
                }
            }
            EmptyReportView {
                visible: root.viewModel.completedCount === 0
            }
            Column {
                width: parent.width
                spacing: 24
                visible: root.viewModel.completedCount > 0

                Row {
                    objectName: "reflectionProgress"
                    spacing: 8
                    visible: root.viewModel.isGenerating

                    BusyIndicator {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20
                        height: 20
                        running: parent.visible
                    }
                    ThemedText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Reflecting on your day..."
                        font.pixelSize: Theme.body
                        color: Theme.tertiaryLabel
                    }
                }
                ThemedText {
                    objectName: "reflectionText"
                    width: Math.min(parent.width, 480)
                    text: root.viewModel.aiReflection
                    font.pixelSize: Theme.callout
                    color: Theme.withAlpha(Theme.label, 0.85 * Theme.label.a)
                    lineHeight: 1.35
                    visible: !root.viewModel.isGenerating && text.length > 0
                }
                Column {
                    width: parent.width
                    spacing: 8

                    Repeater {
                        model: root.viewModel.completedItems

                        CompletedItemCard {
                            required property var modelData

                            width: parent.width
                            item: modelData
                            // qmllint disable unqualified
                            isSelected: root.selectedItemId === modelData.id
                            onTapped: root.selectedItemId = isSelected ? "" : modelData.id
                            // qmllint enable unqualified
                        }
                    }
                }
            }
        }
    }
}
