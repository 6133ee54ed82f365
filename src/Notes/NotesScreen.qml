import QtQuick
import Ovra

// Every note as a card in one column, narrowed by creation date and put in order, with a new
// standalone note and the editor for the note the user opens.
Rectangle {
    id: root

    // The screen's NotesViewModel.
    required property var viewModel
    readonly property bool editing: root.viewModel.editor.id !== undefined

    objectName: "notesScreen"
    color: Theme.windowBackground

    Flickable {
        anchors.fill: parent
        contentHeight: column.height + 48 + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column

            x: (root.width - width) / 2
            y: 48
            width: Math.min(root.width, 700) - 96

            NotesHeader {
                width: parent.width
                viewModel: root.viewModel
            }
            Item {
                width: 1
                height: 24
            }
            Column {
                width: parent.width
                spacing: 12
                visible: root.viewModel.cards.length > 0

                Repeater {
                    model: root.viewModel.cards

                    NoteCard {
                        required property var modelData

                        // qmllint disable unqualified
                        width: column.width
                        viewModel: root.viewModel
                        // qmllint enable unqualified
                        card: modelData
                    }
                }
            }
            EmptyNotesView {
                width: parent.width
                visible: root.viewModel.cards.length === 0
                subtitle: root.viewModel.emptySubtitle
            }
        }
    }

    // The editor as a sheet over the screen.
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.3)
        visible: root.editing

        MouseArea {
            anchors.fill: parent
        }
        Loader {
            anchors.centerIn: parent
            width: Math.min(parent.width - 40, Math.max(600, parent.width * 0.7))
            height: Math.min(parent.height - 40, Math.max(500, parent.height * 0.7))
            active: root.editing

            sourceComponent: NoteEditorView {
                // qmllint disable unqualified
                viewModel: root.viewModel
                // qmllint enable unqualified
            }
        }
    }
}
