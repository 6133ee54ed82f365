pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Ovra

// The settings panel of a feature that reads another program's database (Messages, Mail):
// what it reads and promises, the database file, its state with the sync and switch controls,
// and deleting what it kept. The consent sheet and the delete question open over the window.
ColumnLayout {
    id: root

    // The feature's LocalFeaturePanelViewModel.
    required property var viewModel

    objectName: root.viewModel.panelName
    Layout.fillWidth: true
    spacing: 12

    // The sheet and the question follow the panel's two flags.
    readonly property bool consentAsked: root.viewModel.showConsentDialog
    readonly property bool deleteAsked: root.viewModel.showDeleteConfirmation

    onConsentAskedChanged: root.consentAsked ? consentSheet.open() : consentSheet.close()
    onDeleteAskedChanged: root.deleteAsked ? deleteAlert.open() : deleteAlert.close()

    // The header: the feature's symbol, name and what it is for.
    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        Item {
            implicitWidth: 28
            implicitHeight: 20

            SymbolIcon {
                anchors.centerIn: parent
                name: root.viewModel.symbol
                size: 20
                tint: Theme.withAlpha(Theme.blue, 0.8)
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            RowLayout {
                spacing: 8

                ThemedText {
                    text: root.viewModel.title
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
                ExperimentalBadge {}
            }
            ThemedText {
                text: root.viewModel.subtitle
                color: Theme.secondaryLabel
                font.pixelSize: 12
            }
        }
    }

    // What the feature promises about the user's data.
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4

        ThemedText {
            text: qsTr("Privacy & Data")
            color: Theme.tertiaryLabel
            font.pixelSize: 11
            font.weight: Font.Medium
        }
        Repeater {
            model: root.viewModel.privacyPoints

            CompactPrivacyPoint {
                required property string modelData
                required property int index

                icon: root.viewModel.privacySymbols[index]
                text: modelData
            }
        }
        ThemedText {
            Layout.topMargin: 2
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: root.viewModel.updateNote
            color: Theme.quaternaryLabel
            font.pixelSize: 10
        }
    }

    // The database file the user points Ovra at; saved when the edit ends (Return, or the focus
    // moving on, as a click on one of the panel's links does), not at every key.
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4

        ThemedText {
            text: qsTr("Database File")
            color: Theme.tertiaryLabel
            font.pixelSize: 11
            font.weight: Font.Medium
        }
        ThemedTextField {
            objectName: "databasePathField"
            Layout.fillWidth: true
            font.pixelSize: 12
            text: root.viewModel.databasePath
            placeholderText: root.viewModel.databaseHint
            onEditingFinished: root.viewModel.databasePath = text
        }
    }

    Rectangle {
        objectName: "enabledCard"
        Layout.fillWidth: true
        visible: root.viewModel.isEnabled
        implicitHeight: enabledContent.implicitHeight + 24
        radius: 8
        color: Theme.withAlpha(Theme.green, 0.04)

        ColumnLayout {
            id: enabledContent

            x: 12
            y: 12
            width: parent.width - 24
            spacing: 8

            RowLayout {
                Layout.fillWidth: true

                StatusDot {
                    color: root.viewModel.statusIsGood ? Theme.green : Theme.orange
                }
                ThemedText {
                    objectName: "statusLabel"
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    text: root.viewModel.statusLabel
                    font.pixelSize: 13
                    font.weight: Font.Medium
                }
                LinkButton {
                    objectName: "disableButton"
                    text: qsTr("Disable")
                    color: Theme.secondaryLabel
                    onClicked: root.viewModel.disable()
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 16

                CompactStatItem {
                    objectName: "countStat"
                    value: root.viewModel.countValue
                    label: root.viewModel.countLabel
                }
                CompactStatItem {
                    objectName: "lastSyncStat"
                    visible: root.viewModel.lastSyncText.length > 0
                    value: root.viewModel.lastSyncText
                    label: qsTr("Last sync")
                }
                Item {
                    Layout.fillWidth: true
                }
                RowLayout {
                    objectName: "syncingRow"
                    visible: root.viewModel.isSyncing
                    spacing: 4

                    BusyIndicator {
                        running: root.viewModel.isSyncing
                        implicitWidth: 12
                        implicitHeight: 12
                        padding: 0
                    }
                    ThemedText {
                        text: qsTr("Syncing...")
                        color: Theme.secondaryLabel
                        font.pixelSize: 11
                    }
                }
                LinkButton {
                    objectName: "featureSyncButton"
                    visible: !root.viewModel.isSyncing
                    icon: "arrow.triangle.2.circlepath"
                    text: qsTr("Sync now")
                    color: Theme.blue
                    fontSize: 11
                    onClicked: root.viewModel.syncNow()
                }
            }
        }
    }

    Rectangle {
        objectName: "disabledCard"
        Layout.fillWidth: true
        visible: !root.viewModel.isEnabled
        implicitHeight: disabledContent.implicitHeight + 24
        radius: 8
        color: Theme.withAlpha(Theme.label, 0.02)

        RowLayout {
            id: disabledContent

            x: 12
            y: 12
            width: parent.width - 24

            StatusDot {
                color: Theme.withAlpha(Theme.gray, 0.4)
            }
            ThemedText {
                Layout.fillWidth: true
                text: qsTr("Disabled")
                color: Theme.secondaryLabel
                font.pixelSize: 13
            }
            LinkButton {
                objectName: "featureEnableButton"
                text: qsTr("Enable")
                color: Theme.blue
                fontWeight: Font.Medium
                onClicked: root.viewModel.requestEnable()
            }
        }
    }

    FullDiskAccessWarning {
        Layout.fillWidth: true
        visible: root.viewModel.showAccessWarning
        viewModel: root.viewModel.accessWarning
    }
    IntegrationErrorRow {
        objectName: "featureErrorRow"
        Layout.fillWidth: true
        visible: root.viewModel.errorText.length > 0
        error: root.viewModel.errorText
    }

    ColumnLayout {
        objectName: "dataManagement"
        Layout.fillWidth: true
        visible: root.viewModel.showDataManagement
        spacing: 4

        ThemedText {
            text: qsTr("Data Management")
            color: Theme.tertiaryLabel
            font.pixelSize: 11
            font.weight: Font.Medium
        }
        LinkButton {
            objectName: "deleteDataButton"
            icon: "trash"
            spacing: 6
            text: root.viewModel.deleteText
            color: Theme.withAlpha(Theme.red, 0.8)
            onClicked: root.viewModel.requestDelete()
        }
        ThemedText {
            objectName: "storedText"
            visible: text.length > 0
            text: root.viewModel.storedText
            color: Theme.quaternaryLabel
            font.pixelSize: 10
        }
    }

    Popup {
        id: consentSheet

        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 420
        height: contentItem.implicitHeight
        padding: 0
        closePolicy: Popup.CloseOnEscape
        background: null
        // Dismissed any other way, the sheet answers as "Cancel" does.
        onClosed: root.viewModel.cancelConsent()

        contentItem: ConsentDialogView {
            viewModel: root.viewModel.consentDialog
        }
    }

    ConfirmationDialog {
        id: deleteAlert

        parent: T.Overlay.overlay
        closePolicy: Popup.CloseOnEscape
        title: root.viewModel.deleteTitle
        message: root.viewModel.deleteMessage
        confirmText: qsTr("Delete")
        cancelName: "cancelDeleteButton"
        confirmName: "confirmDeleteButton"
        onConfirmed: root.viewModel.confirmDelete()
        onCancelled: root.viewModel.cancelDelete()
    }

    // The small coloured circle before a state's name.
    component StatusDot: Rectangle {
        implicitWidth: 8
        implicitHeight: 8
        radius: 4
    }

    // A borderless text button, with a symbol before the text when one is set.
    component LinkButton: MouseArea {
        id: link

        property string text
        property string icon
        property color color
        property int fontSize: 12
        property int fontWeight: Font.Normal
        property alias spacing: row.spacing

        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        // Taking the focus ends an edit of the file field, which saves it before the click acts.
        onPressed: forceActiveFocus()

        Row {
            id: row

            spacing: 4

            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: link.icon.length > 0
                name: link.icon
                size: link.fontSize - 1
                tint: link.color
            }
            ThemedText {
                id: label

                text: link.text
                color: link.color
                font.pixelSize: link.fontSize
                font.weight: link.fontWeight
            }
        }
    }
}
