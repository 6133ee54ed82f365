import QtQuick
import QtQuick.Controls.Basic
import Ovra

// One filter switch of a preferences sheet (Notion, Todoist): its title and what it shows, and the
// switch; the whole row toggles it.
Item {
    id: root

    required property string title
    required property string description
    required property bool checked

    signal toggled(bool on)

    implicitHeight: Math.max(texts.implicitHeight, toggle.implicitHeight) + 20

    MouseArea {
        anchors.fill: parent
        onClicked: root.toggled(!root.checked)
    }
    Column {
        id: texts

        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: toggle.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        ThemedText {
            width: parent.width
            text: root.title
            font.pixelSize: Theme.body
        }
        ThemedText {
            width: parent.width
            text: root.description
            color: Theme.tertiaryLabel
            font.pixelSize: Theme.subheadline
        }
    }
    Switch {
        id: toggle

        objectName: "toggle"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        checked: root.checked
        onToggled: root.toggled(toggle.checked)

        indicator: Rectangle {
            implicitWidth: 32
            implicitHeight: 18
            radius: 9
            color: toggle.checked ? Theme.accent : Theme.separator

            Rectangle {
                x: toggle.checked ? parent.width - width - 2 : 2
                y: 2
                width: 14
                height: 14
                radius: 7
                color: Theme.controlBackground
            }
        }
    }
}
