import QtQuick
import QtQuick.Layouts
import Ovra

// The failure screen's tips, one arrowed line each.
Rectangle {
    id: root

    required property var tips

    objectName: "troubleshootingBox"
    implicitHeight: column.implicitHeight + 2 * Theme.spacing
    radius: Theme.radius
    color: Theme.withAlpha(Theme.orange, 0.1)

    ColumnLayout {
        id: column

        anchors.fill: parent
        anchors.margins: Theme.spacing
        spacing: 12

        RowLayout {
            spacing: 8

            SymbolIcon {
                name: "lightbulb.fill"
                tint: Theme.orange
            }
            ThemedText {
                text: "Troubleshooting Tips"
                font.pixelSize: Theme.subheadline
                font.weight: Font.Medium
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8

            Repeater {
                model: root.tips

                Row {
                    id: tipRow

                    required property string modelData

                    Layout.fillWidth: true
                    spacing: 8

                    SymbolIcon {
                        y: 1
                        name: "arrow.right"
                        tint: Theme.secondaryLabel
                        size: Theme.caption + 1
                    }
                    ThemedText {
                        objectName: "tip"
                        width: tipRow.width - Theme.caption - 9
                        text: tipRow.modelData
                        font.pixelSize: Theme.caption
                        color: Theme.secondaryLabel
                    }
                }
            }
        }
    }
}
