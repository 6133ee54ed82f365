import QtQuick
import QtQuick.Controls.Basic
import Ovra

// One tile of the connect step: the provider's logo (or symbol), its name and a plus.
Button {
    id: root

    required property string providerId
    required property string name
    required property var look

    readonly property ProviderVisual visual: ProviderVisual {
        look: root.look
    }

    objectName: "providerCard_" + root.providerId
    implicitHeight: 108
    hoverEnabled: true
    Accessible.name: root.name

    background: Rectangle {
        radius: 12
        color: Theme.withAlpha(Theme.label, root.hovered ? 0.05 : 0.02)
        border.width: 1
        border.color: Theme.withAlpha(Theme.label, root.hovered ? 0.15 : 0.08)
    }

    contentItem: Column {
        spacing: 10

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 44
            height: 44

            Image {
                anchors.fill: parent
                visible: root.visual.logo !== ""
                source: root.visual.logo
                fillMode: Image.PreserveAspectFit
            }
            Rectangle {
                anchors.fill: parent
                visible: root.visual.logo === ""
                radius: 10
                color: Theme.withAlpha(Theme.label, 0.06)

                SymbolIcon {
                    anchors.centerIn: parent
                    name: root.visual.symbol
                    tint: root.visual.color
                    size: 20
                }
            }
        }
        ThemedText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.name
            font.pixelSize: Theme.body
            font.weight: Font.Medium
        }
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "plus"
            tint: Theme.secondaryLabel
            size: 12
        }
    }
}
