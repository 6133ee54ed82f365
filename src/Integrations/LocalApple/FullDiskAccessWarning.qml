import QtQuick
import Ovra

// The orange box shown while Ovra cannot read another application's database file.
Rectangle {
    id: root

    required property var viewModel

    implicitWidth: content.implicitWidth + 24
    implicitHeight: content.implicitHeight + 24
    radius: 8
    color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.06)

    Column {
        id: content

        x: 12
        y: 12
        width: root.width - 24
        spacing: 8

        Row {
            spacing: 6

            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "exclamationmark.triangle.fill"
                size: 11
                tint: Theme.orange
            }
            ThemedText {
                text: root.viewModel.title
                color: Theme.orange
                font.pixelSize: 12
                font.weight: Font.Medium
            }
        }
        ThemedText {
            objectName: "warningMessage"
            width: parent.width
            text: root.viewModel.message
            wrapMode: Text.Wrap
            color: Theme.secondaryLabel
            font.pixelSize: 11
        }
        MouseArea {
            objectName: "openSettingsButton"
            implicitWidth: button.implicitWidth
            implicitHeight: button.implicitHeight
            onClicked: root.viewModel.openSettings()

            Row {
                id: button

                spacing: 4

                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "gear"
                    size: 10
                    tint: Theme.blue
                }
                ThemedText {
                    text: root.viewModel.buttonText
                    color: Theme.blue
                    font.pixelSize: 11
                }
            }
        }
    }
}
