import QtQuick
import QtQuick.Layouts
import Ovra

// Collapsible numbered steps for creating an app password. The expanded state belongs to the
// caller: the header only asks for it to flip.
Rectangle {
    id: root

    // title, steps, helpLinkText and, when valid, helpURL.
    required property var instructions
    required property bool isExpanded

    signal toggled

    implicitHeight: column.implicitHeight + 2 * Theme.spacing
    radius: Theme.radius
    color: Theme.withAlpha(Theme.orange, 0.1)
    clip: true

    ColumnLayout {
        id: column

        anchors.fill: parent
        anchors.margins: Theme.spacing
        spacing: 12

        ThemedButton {
            objectName: "instructionsHeader"
            Layout.fillWidth: true
            look: "plain"
            text: root.instructions.title ?? ""
            contentItem: RowLayout {
                spacing: 8

                SymbolIcon {
                    name: "key.fill"
                    tint: Theme.orange
                }
                ThemedText {
                    text: root.instructions.title ?? ""
                    font.pixelSize: Theme.subheadline
                    font.weight: Font.Medium
                }
                Item {
                    Layout.fillWidth: true
                }
                SymbolIcon {
                    name: root.isExpanded ? "chevron.up" : "chevron.down"
                    tint: Theme.secondaryLabel
                    size: 12
                }
            }
            onClicked: root.toggled()
        }
        EdgeReveal {
            objectName: "instructionStepsReveal"
            shown: root.isExpanded
            duration: 200
            Layout.fillWidth: true

            ColumnLayout {
                objectName: "instructionSteps"
                width: parent.width
                spacing: 8

                Repeater {
                    model: root.instructions.steps ?? []

                    Row {
                        id: stepRow

                        required property int index
                        required property string modelData

                        Layout.fillWidth: true
                        spacing: 8

                        ThemedText {
                            width: 20
                            horizontalAlignment: Text.AlignRight
                            text: (stepRow.index + 1) + "."
                            font.pixelSize: Theme.caption
                            font.weight: Font.Medium
                            color: Theme.secondaryLabel
                        }
                        ThemedText {
                            width: stepRow.width - 28
                            text: stepRow.modelData
                            font.pixelSize: Theme.caption
                            color: Theme.secondaryLabel
                        }
                    }
                }
                LinkLabel {
                    visible: root.instructions.helpURL !== undefined
                    Layout.topMargin: 4
                    text: root.instructions.helpLinkText ?? ""
                    url: root.instructions.helpURL ?? ""
                }
            }
        }
    }
}
