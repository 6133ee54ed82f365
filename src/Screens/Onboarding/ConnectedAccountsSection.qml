pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ovra

// One provider's group in the connect step's list: a header that folds it, then its rows.
ColumnLayout {
    id: root

    required property string title
    required property string providerId
    required property var accounts
    property bool isExpanded: true

    signal deleteRequested(string accountId, string email)

    objectName: "accountGroup_" + root.providerId
    spacing: 8

    Button {
        objectName: "groupHeader"
        Layout.fillWidth: true
        background: null
        contentItem: RowLayout {
            ThemedText {
                Layout.fillWidth: true
                text: root.title
                font.pixelSize: Theme.body
                font.weight: Font.DemiBold
                color: Theme.secondaryLabel
            }
            SymbolIcon {
                name: "chevron.up"
                tint: Theme.tertiaryLabel
                size: 12
                rotation: root.isExpanded ? 0 : 180

                Behavior on rotation {
                    NumberAnimation {
                        duration: 200
                    }
                }
            }
        }
        onClicked: root.isExpanded = !root.isExpanded
    }
    ColumnLayout {
        Layout.fillWidth: true
        visible: root.isExpanded
        spacing: 4

        Repeater {
            model: root.accounts

            OnboardingConnectedAccountRow {
                id: row

                required property var modelData

                Layout.fillWidth: true
                accountId: row.modelData.accountId
                providerName: row.modelData.providerName
                email: row.modelData.email
                look: row.modelData.look
                onDisconnectRequested: root.deleteRequested(row.accountId, row.email)
            }
        }
    }
}
