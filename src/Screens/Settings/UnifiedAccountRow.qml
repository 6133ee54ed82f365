import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ovra

// One connected account: its provider, its name, and at the end the health of its source or,
// under the pointer, Reconnect and Remove. A provider with a preference sheet shows a gear
// that opens it, and is removed from there.
Rectangle {
    id: root

    required property string accountId
    required property string providerId
    required property string providerName
    required property string providerIcon
    required property string email
    // The account's own health ("ok", "needsReauth", "error"), empty when unknown.
    required property string status
    // The health of the account's source: a SyncStatus case name.
    property string syncStatus: "neverSynced"
    // The screen's SettingsScreenModel, which makes the provider's preference sheet.
    required property var sheets
    // The view file of the provider's preference sheet, empty when it has none.
    readonly property string preferenceSheet: root.sheets.preferenceSheetView(root.providerId)
    readonly property bool needsReauth: root.status === "needsReauth"
    readonly property bool hovering: hover.hovered
    readonly property var statusIcon: {
        if (root.needsReauth)
            return ["exclamationmark.triangle.fill", Theme.orange];
        switch (root.syncStatus) {
        case "ok":
            return ["checkmark.circle.fill", Theme.withAlpha(Theme.green, 0.7)];
        case "needsReauth":
            return ["exclamationmark.triangle.fill", Theme.orange];
        case "syncing":
            return ["arrow.triangle.2.circlepath", Theme.blue];
        case "error":
            return ["xmark.circle.fill", Theme.withAlpha(Theme.red, 0.7)];
        default:
            return ["circle.fill", Theme.withAlpha(Theme.gray, 0.4)];
        }
    }

    // Remove was pressed: the list asks before it removes.
    signal removeRequested
    signal reauthRequested

    objectName: "accountRow_" + root.accountId
    Layout.fillWidth: true
    implicitHeight: line.implicitHeight + 16
    radius: 6
    color: root.hovering ? Theme.withAlpha(Theme.label, 0.03) : "transparent"

    Behavior on color {
        ColorAnimation {
            duration: Theme.quickEaseOut
        }
    }

    HoverHandler {
        id: hover
    }

    RowLayout {
        id: line

        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        spacing: 12

        Item {
            implicitWidth: 20
            implicitHeight: 16

            SymbolIcon {
                anchors.centerIn: parent
                name: root.providerIcon
                tint: Theme.secondaryLabel
                size: 14
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            ThemedText {
                Layout.fillWidth: true
                text: root.email
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
            }
            ThemedText {
                text: root.providerName
                font.pixelSize: Theme.subheadline
                color: Theme.tertiaryLabel
            }
        }
        ThemedButton {
            id: preferencesButton

            objectName: "preferencesButton"
            visible: root.preferenceSheet !== ""
            look: "plain"
            ToolTip.visible: preferencesButton.hovered
            ToolTip.text: "Preferences"
            contentItem: SymbolIcon {
                name: "gearshape"
                tint: Theme.tertiaryLabel
                size: 13
            }
            onClicked: preferences.open()
        }
        ThemedButton {
            objectName: "reconnectButton"
            visible: root.hovering && root.needsReauth
            look: "plain"
            text: "Reconnect"
            font.pixelSize: Theme.subheadline
            font.weight: Font.Medium
            textColor: Theme.orange
            onClicked: root.reauthRequested()
        }
        ThemedButton {
            objectName: "removeButton"
            Layout.leftMargin: 8 - line.spacing
            visible: root.hovering && root.preferenceSheet === ""
            look: "plain"
            text: "Remove"
            font.pixelSize: Theme.subheadline
            textColor: Theme.withAlpha(Theme.red, 0.8)
            onClicked: root.removeRequested()
        }
        SymbolIcon {
            // Named apart while syncing, so a run can wait until no row syncs.
            objectName: root.statusIcon[0] === "arrow.triangle.2.circlepath" ? "syncingStatusIcon" : "statusIcon"
            visible: !root.hovering || (root.preferenceSheet !== "" && !root.needsReauth)
            name: root.statusIcon[0]
            tint: root.statusIcon[1]
            size: 14
        }
    }

    Popup {
        id: preferences

        x: root.width - width
        y: root.height
        padding: 0
        // A row that names no account of the provider opens an empty sheet.
        onAboutToShow: {
            const model = root.sheets.newPreferenceSheet(root.providerId, root.accountId, root.email);
            if (model)
                sheet.setSource(root.preferenceSheet, {
                    "viewModel": model
                });
        }
        onClosed: sheet.source = ""
        background: Rectangle {
            radius: Theme.radius
            color: Theme.controlBackground
            border.width: 1
            border.color: Theme.border
        }

        Loader {
            id: sheet

            objectName: "preferenceSheet"
        }
    }
    // qmllint disable
    Connections {
        function onPreferenceSheetDismissed(accountId: string) {
            if (accountId === root.accountId)
                preferences.close();
        }

        target: root.sheets
    }
    // qmllint enable
}
