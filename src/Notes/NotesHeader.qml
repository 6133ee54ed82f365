import QtQuick
import Ovra

// The notes screen's title with the New Note button, and the date and order chips.
Column {
    id: root

    required property var viewModel

    spacing: 12

    Item {
        width: parent.width
        height: newNote.height

        ThemedText {
            anchors.verticalCenter: parent.verticalCenter
            text: "Notes"
            font.pixelSize: Theme.title2
            font.weight: Font.Medium
            color: Theme.secondaryLabel
        }
        ThemedButton {
            id: newNote

            objectName: "newNoteButton"
            anchors.right: parent.right
            look: "plain"
            implicitHeight: implicitContentHeight + topPadding + bottomPadding
            leftPadding: 10
            rightPadding: 10
            topPadding: 5
            bottomPadding: 5
            contentItem: Row {
                spacing: 4

                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "plus"
                    tint: Theme.blue
                    size: 11
                }
                ThemedText {
                    text: "New Note"
                    font.pixelSize: Theme.footnote
                    font.weight: Font.Medium
                    color: Theme.blue
                    wrapMode: Text.NoWrap
                }
            }
            background: Rectangle {
                radius: 6
                color: Theme.withAlpha(Theme.blue, 0.1)
            }
            onClicked: root.viewModel.newNote()
        }
    }
    Item {
        width: parent.width
        height: dates.height

        Row {
            id: dates

            spacing: 8

            Repeater {
                model: root.viewModel.dateFilters

                FilterChip {
                    required property string modelData

                    objectName: "dateChip_" + modelData
                    text: modelData
                    // qmllint disable unqualified
                    selected: root.viewModel.dateFilter === modelData
                    onClicked: root.viewModel.dateFilter = modelData
                    // qmllint enable unqualified
                }
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 4

            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "arrow.up.arrow.down"
                tint: Theme.tertiaryLabel
                size: 10
            }
            Repeater {
                model: root.viewModel.sortOrders

                FilterChip {
                    required property string modelData

                    objectName: "sortChip_" + modelData
                    text: modelData
                    // qmllint disable unqualified
                    selected: root.viewModel.sortOrder === modelData
                    onClicked: root.viewModel.sortOrder = modelData
                    // qmllint enable unqualified
                }
            }
        }
    }
}
