import QtQuick
import Ovra

// The ranked items, one row each; a row that is done or ignored fades out and the rows below
// close up, and so does a row that the model takes away (a snooze). The list is as tall as its
// rows: the screen scrolls, not the list.
ListView {
    id: root

    required property var viewModel

    height: root.contentHeight
    interactive: false
    spacing: 2
    model: root.viewModel.items

    // Qt 6.4's linter does not see the list's id from inside its delegate.
    delegate: TodayItem {
        // qmllint disable unqualified
        width: root.width
        viewModel: root.viewModel
        // qmllint enable unqualified
    }

    remove: Transition {
        NumberAnimation {
            property: "opacity"
            to: 0
            duration: 200
            // The 6.4 linter does not know the easing curve's group.
            // qmllint disable
            easing.type: Easing.OutQuad
            // qmllint enable
        }
    }
    displaced: Transition {
        NumberAnimation {
            property: "y"
            duration: 200
            // The 6.4 linter does not know the easing curve's group.
            // qmllint disable
            easing.type: Easing.OutQuad
            // qmllint enable
        }
    }
}
