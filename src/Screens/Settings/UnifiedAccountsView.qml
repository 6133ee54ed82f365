pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ovra

// The Connected Accounts section: every account with the health of its source, "Sync Now"
// with the time of the last sync, and the providers that can still be connected.
ColumnLayout {
    id: root

    // The screen's AccountsViewModel and SyncHealthViewModel.
    required property var accountsViewModel
    required property var syncHealthViewModel
    // The screen's SettingsScreenModel, which makes the providers' preference sheets.
    required property var sheets
    readonly property bool hasAccounts: root.accountsViewModel.count > 0
    readonly property var available: root.accountsViewModel.availableProviders
    readonly property bool isSyncing: root.syncHealthViewModel.isSyncing

    Layout.fillWidth: true
    spacing: 12

    Repeater {
        model: root.accountsViewModel

        UnifiedAccountRow {
            id: row

            syncStatus: root.syncHealthViewModel.syncStatuses[root.syncHealthViewModel.sourceOf(row.providerId)] ?? "neverSynced"
            sheets: root.sheets
            onRemoveRequested: removeDialog.ask(row.accountId, row.email)
            onReauthRequested: root.accountsViewModel.reconnectAccount(row.accountId)
        }
    }
    RowLayout {
        objectName: "syncLine"
        Layout.fillWidth: true
        Layout.topMargin: 4
        visible: root.hasAccounts
        spacing: 8

        ThemedText {
            objectName: "lastSynced"
            visible: text !== ""
            text: root.syncHealthViewModel.lastSyncedText
            font.pixelSize: Theme.subheadline
            color: Theme.tertiaryLabel
        }
        Item {
            Layout.fillWidth: true
        }
        ThemedButton {
            objectName: "syncNowButton"
            enabled: !root.isSyncing
            look: "plain"
            contentItem: RowLayout {
                spacing: 4

                BusyIndicator {
                    objectName: "syncProgress"
                    visible: root.isSyncing
                    running: root.isSyncing
                    implicitWidth: 12
                    implicitHeight: 12
                    padding: 0
                }
                SymbolIcon {
                    visible: !root.isSyncing
                    name: "arrow.triangle.2.circlepath"
                    tint: Theme.secondaryLabel
                    size: 11
                }
                ThemedText {
                    text: root.isSyncing ? "Syncing..." : "Sync Now"
                    font.pixelSize: Theme.subheadline
                    color: Theme.secondaryLabel
                }
            }
            onClicked: root.syncHealthViewModel.syncNow()
        }
    }
    Rectangle {
        objectName: "accountsDivider"
        Layout.fillWidth: true
        Layout.topMargin: 8 - root.spacing
        Layout.bottomMargin: 8 - root.spacing
        implicitHeight: 1
        visible: root.hasAccounts && root.available.length > 0
        color: Theme.separator
    }
    ThemedText {
        objectName: "connectAccountsCaption"
        Layout.topMargin: root.hasAccounts ? 4 : 0
        Layout.bottomMargin: 4 - root.spacing
        visible: root.available.length > 0
        text: "Connect Accounts"
        font.pixelSize: Theme.subheadline
        font.weight: Font.Medium
        color: Theme.tertiaryLabel
    }
    Repeater {
        model: root.available

        AddAccountRowCompact {
            id: addRow

            required property var modelData

            providerId: addRow.modelData.id
            providerName: addRow.modelData.name
            providerIcon: addRow.modelData.icon
            onClicked: root.accountsViewModel.connectProvider(addRow.providerId)
        }
    }
    ConnectNotice {
        Layout.fillWidth: true
        Layout.topMargin: 4 - root.spacing
        notice: root.accountsViewModel.connectNotice
        link: root.accountsViewModel.connectLink
        onCopyRequested: root.accountsViewModel.copyConnectLink()
    }

    RemoveAccountDialog {
        id: removeDialog

        parent: root.Window.contentItem
        onConfirmed: root.accountsViewModel.disconnectAccount(removeDialog.accountId)
    }
    IMAPConnectionSheet {
        parent: root.Window.contentItem
        accountsViewModel: root.accountsViewModel
    }
}
