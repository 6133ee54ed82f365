import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ovra

// One connected account in the connect step's list, with its remove button.
Rectangle {
    id: root

    required property string accountId
    required property string providerName
    required property string email
    required property var look

    readonly property ProviderVisual visual: ProviderVisual {
        look: root.look
    }

    signal disconnectRequested

    objectName: "accountRow"
    implicitHeight: 52
    radius: 10
    color: Theme.withAlpha(Theme.label, 0.02)

    HoverHandler {
        id: hover
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 12

        Rectangle {
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            radius: 18
            color: Theme.withAlpha(root.visual.color, root.visual.isLabelTinted ? 0.08 : 0.1)

            SymbolIcon {
                anchors.centerIn: parent
                name: root.visual.symbol
                tint: root.visual.color
                size: 16
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            ThemedText {
                id: address

                objectName: "accountEmail"
                Layout.fillWidth: true
                text: root.email
                font.pixelSize: Theme.body
                font.weight: Font.Medium
                wrapMode: Text.NoWrap
                // The start and the domain tell addresses apart; the whole one shows on hover.
                elide: Text.ElideMiddle

                ToolTip {
                    objectName: "accountEmailTip"
                    visible: hover.hovered && address.truncated
                    contentItem: ThemedText {
                        text: root.email
                        font.pixelSize: Theme.subheadline
                        wrapMode: Text.NoWrap
                    }
                }
            }
            ThemedText {
                text: root.providerName.toLowerCase()
                font.pixelSize: Theme.subheadline
                color: Theme.tertiaryLabel
            }
        }
        Rectangle {
            Layout.preferredWidth: badge.implicitWidth + 14
            Layout.preferredHeight: 20
            radius: 10
            color: Theme.withAlpha(Theme.green, 0.1)

            Row {
                id: badge

                anchors.centerIn: parent
                spacing: 3

                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "checkmark"
                    tint: Theme.green
                    size: 10
                }
                ThemedText {
                    text: "Added"
                    font.pixelSize: Theme.subheadline
                    font.weight: Font.Medium
                    color: Theme.green
                }
            }
        }
        Button {
            objectName: "removeButton"
            Layout.preferredWidth: 28
            Layout.preferredHeight: 28
            opacity: hover.hovered ? 1 : 0.6
            Accessible.name: "Remove"
            background: Rectangle {
                radius: 6
                color: Theme.withAlpha(Theme.label, hover.hovered ? 0.08 : 0.04)
            }
            contentItem: Item {
                SymbolIcon {
                    anchors.centerIn: parent
                    name: "trash"
                    tint: Theme.secondaryLabel
                    size: 13
                }
            }
            onClicked: root.disconnectRequested()
        }
    }
}
