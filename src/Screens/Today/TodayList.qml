import QtQuick
import Ovra

// The ranked items, one row each; a row that is done or ignored fades out and the rows below
// close up.
Column {
    id: root

    required property var viewModel

    spacing: 2

    Repeater {
        model: root.viewModel.items

        // Qt 6.4's linter does not see the list's id from inside its delegate.
        TodayItem {
            // qmllint disable unqualified
            width: root.width
            viewModel: root.viewModel
            // qmllint enable unqualified
        }
    }
}
