import QtQuick
import Ovra

// Pulsing placeholder rows while the first items load, with the rows' dividers between them.
Column {
    id: root

    property int itemCount

    Repeater {
        model: root.itemCount

        Column {
            id: entry

            required property int index

            // qmllint disable unqualified
            width: root.width
            // qmllint enable unqualified

            SkeletonItemRow {
                width: parent.width
            }
            Rectangle {
                objectName: "skeletonDivider"
                x: 26
                width: parent.width - 26
                height: 1
                color: Theme.withAlpha(Theme.separator, Theme.separator.a * 0.5)
                // qmllint disable unqualified
                visible: entry.index < root.itemCount - 1
                // qmllint enable unqualified
            }
        }
    }
}
