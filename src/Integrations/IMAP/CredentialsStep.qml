import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ovra

// Second step: who is being connected, app-password help where the provider needs it, the
// password, and the server settings.
Flickable {
    id: root

    required property var viewModel
    readonly property bool appPassword: root.viewModel.requiresAppPassword
    readonly property bool custom: root.viewModel.detectedProvider === "custom"
    readonly property var notes: ({
            "gmail": "Gmail requires a special App Password for email apps. You must generate one from your Google Account settings first. See the instructions below.",
            "yahoo": "Yahoo requires an App Password for third-party apps. Generate one from your Yahoo Account security settings.",
            "icloud": "iCloud requires an App-Specific Password. Generate one from your Apple ID settings at appleid.apple.com.",
            "protonmail": "This provider requires a special app password instead of your regular password."
        })

    contentWidth: width
    contentHeight: column.implicitHeight + 10 + 20
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ThemedScrollBar {
        overflowing: root.contentHeight > root.height
    }

    Column {
        id: column

        y: 10
        width: root.width
        spacing: 20

        AccountHeaderCard {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, 360)
            email: root.viewModel.email
            providerName: root.viewModel.providerDisplayName
            iconName: root.viewModel.providerIconName
        }
        Rectangle {
            objectName: "passwordWarning"
            visible: root.appPassword
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, 360)
            implicitHeight: warning.implicitHeight + 2 * Theme.spacing
            radius: Theme.radius
            color: Theme.withAlpha(Theme.orange, 0.15)
            border.width: 1
            border.color: Theme.withAlpha(Theme.orange, 0.3)

            ColumnLayout {
                id: warning

                anchors.fill: parent
                anchors.margins: Theme.spacing
                spacing: 8

                RowLayout {
                    spacing: 8

                    SymbolIcon {
                        name: "exclamationmark.triangle.fill"
                        tint: Theme.orange
                        size: Theme.title3
                    }
                    ThemedText {
                        text: "Your regular password will NOT work"
                        font.pixelSize: Theme.subheadline
                        font.weight: Font.DemiBold
                    }
                }
                ThemedText {
                    Layout.fillWidth: true
                    text: root.notes[root.viewModel.detectedProvider] ?? ""
                    font.pixelSize: Theme.caption
                    color: Theme.secondaryLabel
                }
            }
        }
        AppPasswordInstructionsView {
            visible: root.appPassword
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, 360)
            instructions: root.viewModel.appPasswordInstructions
            isExpanded: root.viewModel.showAppPasswordInstructions
            onToggled: root.viewModel.showAppPasswordInstructions = !root.viewModel.showAppPasswordInstructions
        }
        ColumnLayout {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, 360)
            spacing: 8

            ThemedText {
                text: root.appPassword ? "App Password" : "Password"
                font.pixelSize: Theme.subheadline
                font.weight: Font.Medium
            }
            ThemedTextField {
                objectName: "passwordField"
                Layout.fillWidth: true
                echoMode: TextInput.Password
                placeholderText: root.appPassword ? "Paste your app password" : "Enter your password"
                text: root.viewModel.password
                onTextEdited: root.viewModel.password = text
            }
            ThemedText {
                visible: root.appPassword
                Layout.fillWidth: true
                text: "Use the app password you generated, not your regular password"
                font.pixelSize: Theme.caption
                color: Theme.secondaryLabel
            }
        }
        EdgeReveal {
            objectName: "serverSettingsReveal"
            shown: root.custom || root.viewModel.showAdvancedSettings
            animated: root.visible
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, 360)

            ServerSettingsSection {
                width: parent.width
                viewModel: root.viewModel
            }
        }
        ThemedButton {
            objectName: "advancedSettingsButton"
            visible: !root.custom && !root.viewModel.showAdvancedSettings
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, 360)
            look: "plain"
            text: "Advanced Settings"
            contentItem: RowLayout {
                ThemedText {
                    text: "Advanced Settings"
                    font.pixelSize: Theme.subheadline
                    color: Theme.secondaryLabel
                }
                Item {
                    Layout.fillWidth: true
                }
                SymbolIcon {
                    name: "chevron.down"
                    tint: Theme.secondaryLabel
                    size: 12
                }
            }
            onClicked: root.viewModel.showAdvancedSettings = !root.viewModel.showAdvancedSettings
        }
    }
}
