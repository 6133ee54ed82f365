import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ovra

// Asks before an action that destroys something: a title, what follows, "Cancel" and the red
// action button. Closed any way but the action button, it answers `cancelled`.
Popup {
    id: root

    property string title
    property string message
    property string confirmText
    // Names the tests find the question and its buttons by.
    property string questionName
    property string cancelName
    property string confirmName
    property bool answered: false

    signal confirmed
    signal cancelled

    modal: true
    x: (parent.width - width) / 2
    y: (parent.height - height) / 2
    width: 320
    padding: 20
    background: Rectangle {
        radius: 12
        color: Theme.controlBackground
        border.width: 1
        border.color: Theme.separator
    }
    onAboutToShow: root.answered = false
    onClosed: {
        if (!root.answered)
            root.cancelled();
    }

    contentItem: ColumnLayout {
        objectName: root.questionName
        spacing: 8

        ThemedText {
            Layout.fillWidth: true
            text: root.title
            font.pixelSize: Theme.headline
            font.weight: Font.DemiBold
        }
        ThemedText {
            Layout.fillWidth: true
            text: root.message
            color: Theme.secondaryLabel
        }
        RowLayout {
            Layout.topMargin: 8
            spacing: 8

            Item {
                Layout.fillWidth: true
            }
            ThemedButton {
                objectName: root.cancelName
                text: "Cancel"
                onClicked: root.close()
            }
            ThemedButton {
                objectName: root.confirmName
                text: root.confirmText
                look: "prominent"
                background: Rectangle {
                    radius: Theme.controlRadius
                    color: Theme.red
                }
                onClicked: {
                    root.answered = true;
                    root.close();
                    root.confirmed();
                }
            }
        }
    }
}
