import QtQuick
import Ovra

// A link in caption size: its text and an outward arrow; opens the address in the browser.
ThemedButton {
    id: root

    property string url

    look: "plain"
    font.pixelSize: Theme.caption
    Accessible.name: root.text

    contentItem: Row {
        spacing: 4

        ThemedText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            font: root.font
            color: Theme.accent
            wrapMode: Text.NoWrap
        }
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "arrow.up.right.square"
            tint: Theme.accent
            size: Theme.caption + 2
        }
    }

    onClicked: Qt.openUrlExternally(root.url)
}
