import QtQuick
import Ovra

// One orange line with an error text; a long text wraps beside the symbol.
Row {
    id: root

    property string error

    spacing: 6

    SymbolIcon {
        anchors.verticalCenter: parent.verticalCenter
        name: "exclamationmark.triangle.fill"
        size: 11
        tint: Theme.orange
    }
    ThemedText {
        objectName: "errorText"
        width: Math.max(0, root.width - 17)
        text: root.error
        wrapMode: Text.Wrap
        color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.9)
        font.pixelSize: 11
    }
}
