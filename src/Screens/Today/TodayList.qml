import QtQuick
import Ovra

// The ranked items, one row each; a row that is done or ignored fades out and the rows below
// close up.
Column {
    id: root

    required property TodayViewModel viewModel

    spacing: 2

    Repeater {
        model: root.viewModel.items

        TodayItem {
            width: root.width
            viewModel: root.viewModel
        }
    }
}
