import QtQuick
import QtQuick.Controls.Basic
import Ovra

// A pull-down choice of the composer (tone or length): the current entry as its label.
ThemedButton {
    id: root

    required property var entries
    required property string current

    signal chosen(string entry)

    look: "plain"
    text: root.current
    font.pixelSize: Theme.subheadline
    textColor: Theme.secondaryLabel
    onClicked: menu.open()

    Menu {
        id: menu

        y: root.height + 4

        Repeater {
            model: root.entries

            MenuItem {
                required property string modelData

                text: modelData
                font.family: Theme.fontFamily
                font.pixelSize: Theme.footnote
                // qmllint disable unqualified
                onTriggered: root.chosen(modelData)
                // qmllint enable unqualified
            }
        }
    }
}
