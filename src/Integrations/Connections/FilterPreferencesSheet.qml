pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Ovra

// The preferences sheet of one connected account (a Notion workspace, a Todoist account): its
// filter switches saved at every change, a reset, and the disconnect behind a confirmation.
Rectangle {
    id: root

    required property var viewModel
    required property string heading
    required property string accountName
    /// [{key, title, description}]: each switch writes the view model's property `key`.
    required property var filters
    required property string disconnectText
    required property string confirmMessage
    /// A soft black shadow at 15 %, blurred over 10 points and 4 points down.
    property bool castsShadow: false

    width: 300
    implicitHeight: sheet.implicitHeight
    radius: 10
    color: Theme.windowBackground

    // No blur effect in the Qt Quick modules we ship: rings that widen by two points each and
    // add up to the full 15 % under the sheet stand in for it.
    Repeater {
        model: root.castsShadow ? 5 : 0

        delegate: Rectangle {
            required property int index

            z: -1
            x: -2 * (index + 1)
            y: 4 - 2 * (index + 1)
            width: root.width + 4 * (index + 1)
            height: root.height + 4 * (index + 1)
            radius: root.radius + 2 * (index + 1)
            color: Qt.rgba(0, 0, 0, 0.03)
        }
    }

    Column {
        id: sheet

        width: parent.width

        Item {
            width: parent.width
            height: header.implicitHeight + 24

            Column {
                id: header

                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.right: closeButton.left
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                ThemedText {
                    width: parent.width
                    text: root.heading
                    font.pixelSize: Theme.callout
                    font.weight: Font.DemiBold
                }
                ThemedText {
                    objectName: "accountName"
                    width: parent.width
                    text: root.accountName
                    color: Theme.secondaryLabel
                    font.pixelSize: Theme.subheadline
                    elide: Text.ElideRight
                    wrapMode: Text.NoWrap
                }
            }
            AbstractButton {
                id: closeButton

                objectName: "closeButton"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                onClicked: root.viewModel.dismiss()

                contentItem: SymbolIcon {
                    name: "xmark.circle.fill"
                    size: 16
                    tint: Theme.tertiaryLabel
                }
            }
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Theme.separator
        }
        Column {
            width: parent.width
            topPadding: 8
            bottomPadding: 8

            Repeater {
                model: root.filters

                delegate: Column {
                    id: entry

                    required property var modelData
                    required property int index

                    width: parent.width

                    Rectangle {
                        visible: entry.index > 0
                        x: 16
                        width: parent.width - 16
                        height: 1
                        color: Theme.separator
                    }
                    FilterToggleRow {
                        objectName: "filter_" + entry.modelData.key
                        width: parent.width
                        title: entry.modelData.title
                        description: entry.modelData.description
                        checked: root.viewModel[entry.modelData.key]
                        onToggled: on => root.viewModel[entry.modelData.key] = on
                    }
                }
            }
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Theme.separator
        }
        Column {
            x: 16
            width: parent.width - 32
            topPadding: 10
            bottomPadding: 10
            spacing: 12

            Item {
                width: parent.width
                height: Math.max(resetButton.implicitHeight, nextSync.implicitHeight)

                ThemedButton {
                    id: resetButton

                    objectName: "resetButton"
                    anchors.verticalCenter: parent.verticalCenter
                    look: "plain"
                    text: "Reset to defaults"
                    textColor: Theme.secondaryLabel
                    font.pixelSize: Theme.subheadline
                    onClicked: root.viewModel.resetToDefaults()
                }
                ThemedText {
                    id: nextSync

                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Changes apply on next sync"
                    color: Theme.tertiaryLabel
                    font.pixelSize: Theme.caption
                }
            }
            Rectangle {
                width: parent.width
                height: 1
                color: Theme.separator
            }
            AbstractButton {
                objectName: "disconnectButton"
                width: parent.width
                onClicked: confirm.open()

                contentItem: Row {
                    spacing: 6

                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "minus.circle"
                        size: 11
                        tint: Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.8)
                    }
                    ThemedText {
                        text: root.disconnectText
                        color: Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.8)
                        font.pixelSize: Theme.subheadline
                    }
                }
            }
        }
    }
    Popup {
        id: confirm

        objectName: "disconnectConfirm"
        anchors.centerIn: parent
        width: root.width - 32
        modal: true
        padding: 16

        background: Rectangle {
            radius: Theme.radius
            color: Theme.controlBackground
            border.width: 1
            border.color: Theme.border
        }

        contentItem: Column {
            spacing: 10

            ThemedText {
                width: parent.width
                text: "Disconnect " + root.accountName + "?"
                font.weight: Font.DemiBold
            }
            ThemedText {
                width: parent.width
                text: root.confirmMessage
                color: Theme.secondaryLabel
                font.pixelSize: Theme.footnote
            }
            Row {
                anchors.right: parent.right
                spacing: 8

                ThemedButton {
                    objectName: "cancelDisconnect"
                    text: "Cancel"
                    onClicked: confirm.close()
                }
                ThemedButton {
                    objectName: "confirmDisconnect"
                    text: "Disconnect"
                    textColor: Theme.red
                    onClicked: {
                        confirm.close();
                        root.viewModel.disconnect();
                    }
                }
            }
        }
    }
}
