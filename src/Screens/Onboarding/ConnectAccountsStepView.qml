pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ovra

// The first onboarding step: tiles that connect a provider on the left, the connected accounts
// by provider on the right, and a footer with the Continue button.
Rectangle {
    id: root

    // The AccountsViewModel and its accounts grouped by provider (ConnectedAccountGroups).
    required property var accountsViewModel
    required property var accountGroups
    readonly property int count: root.accountsViewModel.count

    signal continueRequested
    signal signInRequested

    color: Theme.windowBackground

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.margins: 32
                spacing: 6

                ThemedText {
                    text: "Add Your Accounts"
                    font.pixelSize: Theme.largeTitle
                    font.weight: Font.Bold
                }
                ThemedText {
                    text: "Choose an account you'd like to connect."
                    font.pixelSize: Theme.callout
                    color: Theme.secondaryLabel
                }
                Flickable {
                    id: tiles

                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.topMargin: 18
                    contentHeight: tileColumn.implicitHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    // A notice appearing under the tiles is scrolled into view: in a short
                    // window it would lie below the fold and the tap would seem to do nothing.
                    onContentHeightChanged: {
                        if (notice.visible)
                            tiles.contentY = Math.max(0, tiles.contentHeight - tiles.height);
                        else
                            tiles.returnToBounds();
                    }

                    ColumnLayout {
                        id: tileColumn

                        width: Math.min(tiles.width, 420)
                        spacing: 16

                        GridLayout {
                            Layout.fillWidth: true
                            columns: 3
                            columnSpacing: 16
                            rowSpacing: 16

                            Repeater {
                                model: root.accountsViewModel.connectTiles

                                ProviderCard {
                                    id: tile

                                    required property var modelData

                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    providerId: tile.modelData.providerId
                                    name: tile.modelData.name
                                    look: tile.modelData.look
                                    onClicked: root.accountsViewModel.connectProvider(tile.providerId)
                                }
                            }
                        }
                        ThemedText {
                            text: "More integrations coming soon"
                            font.pixelSize: Theme.footnote
                            color: Theme.tertiaryLabel
                        }
                        ConnectNotice {
                            id: notice

                            Layout.fillWidth: true
                            notice: root.accountsViewModel.connectNotice
                            link: root.accountsViewModel.connectLink
                            onCopyRequested: root.accountsViewModel.copyConnectLink()
                        }
                    }
                }
            }
            Rectangle {
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                color: Theme.withAlpha(Theme.label, 0.08)
            }
            ColumnLayout {
                Layout.preferredWidth: 320
                Layout.maximumWidth: 320
                Layout.fillHeight: true
                spacing: 4

                ThemedText {
                    Layout.topMargin: 32
                    Layout.leftMargin: 24
                    text: "Your Accounts"
                    font.pixelSize: Theme.title1
                    font.weight: Font.DemiBold
                }
                ThemedText {
                    objectName: "accountCount"
                    Layout.leftMargin: 24
                    Layout.bottomMargin: 12
                    text: root.count + " connected account" + (root.count === 1 ? "" : "s")
                    color: Theme.secondaryLabel
                }
                Item {
                    objectName: "emptyState"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: root.count === 0

                    Column {
                        anchors.centerIn: parent
                        spacing: 8

                        SymbolIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: "person.crop.circle.badge.plus"
                            tint: Theme.tertiaryLabel
                            size: 40
                        }
                        ThemedText {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "No accounts connected yet"
                            font.pixelSize: Theme.callout
                            color: Theme.tertiaryLabel
                        }
                        ThemedText {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "Add accounts from the left panel"
                            font.pixelSize: Theme.footnote
                            color: Theme.quaternaryLabel
                        }
                    }
                }
                ListView {
                    id: groups

                    objectName: "accountGroups"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    leftMargin: 20
                    rightMargin: 20
                    visible: root.count > 0
                    clip: true
                    spacing: 16
                    boundsBehavior: Flickable.StopAtBounds
                    model: root.accountGroups
                    ScrollBar.vertical: ThemedScrollBar {
                        overflowing: groups.contentHeight > groups.height
                        visible: overflowing
                    }
                    delegate: ConnectedAccountsSection {
                        width: groups.width - 40
                        onDeleteRequested: (accountId, email) => removeDialog.ask(accountId, email)
                    }
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.withAlpha(Theme.label, 0.08)
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            Layout.leftMargin: 32
            Layout.rightMargin: 32

            ColumnLayout {
                spacing: 6

                Row {
                    spacing: 6

                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: root.count === 0 ? "info.circle" : "checkmark.circle.fill"
                        tint: root.count === 0 ? Theme.secondaryLabel : Theme.green
                        size: 13
                    }
                    ThemedText {
                        objectName: "statusLine"
                        text: root.count === 0 ? "Connect at least one account to continue" : "Ready to continue"
                        color: Theme.secondaryLabel
                    }
                }
                ThemedButton {
                    objectName: "signInLink"
                    look: "plain"
                    Accessible.name: "Sign in"
                    contentItem: Row {
                        ThemedText {
                            text: "Already have an account? "
                            color: Theme.secondaryLabel
                        }
                        ThemedText {
                            text: "Sign in"
                            color: Theme.accent
                        }
                    }
                    onClicked: root.signInRequested()
                }
            }
            Item {
                Layout.fillWidth: true
            }
            Button {
                id: continueButton

                objectName: "continueButton"
                enabled: root.count > 0
                leftPadding: 24
                rightPadding: 24
                topPadding: 10
                bottomPadding: 10
                background: Rectangle {
                    radius: 8
                    color: continueButton.enabled ? (continueButton.down ? Qt.darker(Theme.accent, 1.15) : Theme.accent) : Theme.withAlpha(Theme.secondaryLabel, 0.3)
                }
                contentItem: ThemedText {
                    text: "Continue"
                    font.pixelSize: Theme.callout
                    font.weight: Font.DemiBold
                    color: Theme.textOnAccent
                }
                onClicked: root.continueRequested()
            }
        }
    }

    RemoveAccountDialog {
        id: removeDialog

        onConfirmed: root.accountsViewModel.disconnectAccount(removeDialog.accountId)
    }

    IMAPConnectionSheet {
        accountsViewModel: root.accountsViewModel
    }
}
