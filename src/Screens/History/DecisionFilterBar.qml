pragma ComponentBehavior: Bound
import QtQuick
import Ovra

// One chip per kind of decision, in a row.
Row {
    id: root

    required property var names
    required property int selected

    signal chosen(int index)

    spacing: 8

    Repeater {
        model: root.names

        DecisionFilterChip {
            id: chip

            required property string modelData
            required property int index

            objectName: "filterChip_" + chip.modelData
            text: chip.modelData
            isSelected: root.selected === chip.index
            onClicked: root.chosen(chip.index)
        }
    }
}
