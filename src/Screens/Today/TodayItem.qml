import QtQuick
import Ovra

// One row: source icon, title, one line of explanation and a chevron; the expanded row shows
// the item's detail under its line, the others a thin divider.
Item {
    id: root

    required property var viewModel
    required property var model
    required property string itemId
    required property string title
    required property string explanation
    required property string iconName
    required property bool hidden

    readonly property bool isActive: root.viewModel.selectedItemId === root.itemId
    readonly property bool isDimmed: root.viewModel.selectedItemId !== "" && !root.isActive
    readonly property real titleOpacity: root.isActive ? 1 : root.isDimmed ? 0.5 : 0.85
    readonly property real explanationOpacity: root.isDimmed ? 0.4 : 0.7

    objectName: "todayItem"
    height: body.implicitHeight
    visible: root.opacity > 0
    clip: true

    // Done and ignore fade the row out while the rows below move up; a row that comes back
    // (a cancelled question) fades in again.
    states: State {
        name: "hidden"
        when: root.hidden

        PropertyChanges {
            root.height: 0
            root.opacity: 0
        }
    }
    transitions: Transition {
        NumberAnimation {
            properties: "height,opacity"
            duration: 120
            // The 6.4 linter does not know the easing curve's group.
            // qmllint disable
            easing.type: Easing.OutQuad
            // qmllint enable
        }
    }

    Column {
        id: body

        width: parent.width

        Item {
            id: line

            width: parent.width
            height: texts.implicitHeight + 28

            SymbolIcon {
                x: 1
                y: 14 + 3
                name: root.iconName
                tint: Theme.tertiaryLabel
                size: 12
            }
            Column {
                id: texts

                x: 26
                y: 14
                width: parent.width - 26 - 24
                spacing: 4

                ThemedText {
                    objectName: "rowTitle"
                    width: parent.width
                    text: root.title
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    opacity: root.titleOpacity
                    elide: Text.ElideRight
                    wrapMode: Text.NoWrap
                    maximumLineCount: 1

                    Behavior on opacity {
                        NumberAnimation {
                            duration: 150
                            // The 6.4 linter does not know the easing curve's group.
                            // qmllint disable
                            easing.type: Easing.InOutQuad
                            // qmllint enable
                        }
                    }
                }
                ThemedText {
                    objectName: "rowExplanation"
                    width: parent.width
                    text: root.explanation
                    font.pixelSize: 13
                    color: Theme.secondaryLabel
                    opacity: root.explanationOpacity
                    elide: Text.ElideRight
                    wrapMode: Text.NoWrap
                    maximumLineCount: 1

                    Behavior on opacity {
                        NumberAnimation {
                            duration: 150
                            // The 6.4 linter does not know the easing curve's group.
                            // qmllint disable
                            easing.type: Easing.InOutQuad
                            // qmllint enable
                        }
                    }
                }
            }
            SymbolIcon {
                objectName: "rowChevron"
                anchors.right: parent.right
                y: 14 + 4
                name: "chevron.right"
                tint: Theme.withAlpha(Theme.tertiaryLabel, Theme.tertiaryLabel.a * 0.8)
                size: 11
                rotation: root.isActive ? 90 : 0

                Behavior on rotation {
                    NumberAnimation {
                        duration: 150
                        // The 6.4 linter does not know the easing curve's group.
                        // qmllint disable
                        easing.type: Easing.InOutQuad
                        // qmllint enable
                    }
                }
            }
            MouseArea {
                objectName: "rowLine"
                anchors.fill: parent
                onClicked: root.viewModel.selectItem(root.itemId)
            }
        }
        Rectangle {
            objectName: "rowDivider"
            x: 26
            width: parent.width - 26
            height: 1
            color: Theme.withAlpha(Theme.separator, Theme.separator.a * 0.5)
            visible: !root.isActive
        }
        Loader {
            x: 26
            width: parent.width - 26
            active: root.isActive
            visible: root.isActive
            height: root.isActive ? implicitHeight + 8 + 16 : 0

            sourceComponent: TodayItemDetail {
                // qmllint disable unqualified
                y: 8
                viewModel: root.viewModel
                model: root.model
                // qmllint enable unqualified
            }
        }
    }
}
