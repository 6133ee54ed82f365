import QtQuick
import QtQuick.Controls.Basic
import Ovra

// One completed item of the evening report: a row with its title, source and time that folds
// out its details when tapped.
Rectangle {
    id: root

    // One row of EveningReportViewModel.completedItems.
    required property var item
    required property bool isSelected

    signal tapped

    objectName: "completedItemCard"
    implicitHeight: content.implicitHeight
    radius: 10
    color: Theme.withAlpha(Theme.label, root.isSelected ? 0.06 : hover.hovered ? 0.04 : 0.025)

    Behavior on color {
        ColorAnimation {
            duration: Theme.quickEaseOut
        }
    }

    HoverHandler {
        id: hover
    }

    Column {
        id: content

        width: parent.width

        Button {
            objectName: "completedItemRow"
            width: parent.width
            implicitHeight: Math.max(48, implicitContentHeight + 24)
            padding: 12
            background: null
            onClicked: root.tapped()

            contentItem: Row {
                spacing: 10

                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "checkmark.circle.fill"
                    tint: Theme.withAlpha(Theme.green, 0.75)
                    size: 14
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 14 - 9 - 2 * parent.spacing
                    spacing: 2

                    ThemedText {
                        objectName: "completedItemTitle"
                        width: parent.width
                        text: root.item.title
                        font.pixelSize: Theme.title3
                        color: Theme.withAlpha(Theme.label, 0.9)
                        maximumLineCount: root.isSelected ? 1000 : 1
                        elide: Text.ElideRight
                    }
                    Row {
                        spacing: 8

                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: root.item.symbol
                            tint: Theme.tertiaryLabel
                            size: 10
                        }
                        ThemedText {
                            objectName: "completedItemTime"
                            text: root.item.timeText
                            font.pixelSize: Theme.footnote
                            color: Theme.tertiaryLabel
                            wrapMode: Text.NoWrap
                        }
                    }
                }
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron.right"
                    tint: Theme.quaternaryLabel
                    size: 9
                    rotation: root.isSelected ? 90 : 0

                    Behavior on rotation {
                        NumberAnimation {
                            duration: Theme.standardEaseInOut
                        }
                    }
                }
            }
        }
        Loader {
            x: 30
            width: parent.width - 42
            active: root.isSelected
            visible: active

            sourceComponent: CompletedItemDetailPane {
                // qmllint disable unqualified
                item: root.item
                // qmllint enable unqualified
                bottomPadding: 12
                opacity: 0
                scale: 0.98
                transformOrigin: Item.Top
                Component.onCompleted: {
                    opacity = 1;
                    scale = 1;
                }

                Behavior on opacity {
                    NumberAnimation {
                        duration: Theme.standardEaseInOut
                    }
                }
                Behavior on scale {
                    NumberAnimation {
                        duration: Theme.standardEaseInOut
                    }
                }
            }
        }
    }
}
