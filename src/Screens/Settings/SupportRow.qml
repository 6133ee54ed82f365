import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ovra

// "Contact Support": a new mail to support in the user's mail program.
Button {
    id: root

    objectName: "supportRow"
    Layout.fillWidth: true
    padding: 0
    topPadding: 4
    bottomPadding: 4
    background: null
    contentItem: RowLayout {
        spacing: 12

        Item {
            implicitWidth: 20
            implicitHeight: 14

            SymbolIcon {
                anchors.centerIn: parent
                name: "envelope"
                tint: Theme.secondaryLabel
                size: 14
            }
        }
        ThemedText {
            text: "Contact Support"
            font.pixelSize: Theme.body
        }
        Item {
            Layout.fillWidth: true
        }
        SymbolIcon {
            name: "arrow.up.right"
            tint: Theme.tertiaryLabel
            size: 11
        }
    }
}
