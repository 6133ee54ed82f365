import QtQuick
import Ovra

// One password rule with a tick once it is met.
Row {
    id: root

    property string text
    property bool isMet

    spacing: 6

    SymbolIcon {
        anchors.verticalCenter: parent.verticalCenter
        name: root.isMet ? "checkmark.circle.fill" : "circle"
        tint: root.isMet ? Theme.green : Theme.secondaryLabel
        size: 12
    }
    ThemedText {
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        color: root.isMet ? Theme.label : Theme.secondaryLabel
        font.pixelSize: Theme.subheadline
        wrapMode: Text.NoWrap
    }
}
