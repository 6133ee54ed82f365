import QtQuick
import Ovra

// The card's error line: the model's message beside a warning sign, on a faint orange field.
Rectangle {
    id: root

    property string message

    implicitHeight: row.implicitHeight + 2 * 10
    radius: Theme.radius
    color: Theme.withAlpha(Theme.orange, 0.1)

    Row {
        id: row

        anchors.fill: parent
        anchors.margins: 10
        spacing: 8

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "exclamationmark.triangle.fill"
            tint: Theme.orange
            size: 14
        }
        ThemedText {
            objectName: "errorMessage"
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - 14 - row.spacing
            text: root.message
        }
    }
}
