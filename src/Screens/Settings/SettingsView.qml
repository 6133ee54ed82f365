pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Ovra

// The settings destination: support, the connected accounts with their sync health, the
// feature switches and the signed-in account, in one scrolling column.
Rectangle {
    id: root

    // The screen's SettingsScreenModel, for the life of the screen.
    required property var model

    objectName: "settingsScreen"
    color: Theme.windowBackground

    Flickable {
        id: scroller

        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * column.y
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column

            x: (scroller.width - width) / 2
            y: 48
            width: Math.min(600, scroller.width - 2 * 24)
            spacing: 24

            ThemedText {
                Layout.bottomMargin: 32 - column.spacing
                text: "Settings"
                font.pixelSize: Theme.title1
                font.weight: Font.DemiBold
            }
            SettingsSection {
                title: "Support"

                SupportRow {
                    onClicked: root.model.contactSupport()
                }
            }
            SettingsSection {
                title: "Connected Accounts"

                UnifiedAccountsView {
                    accountsViewModel: root.model.accounts
                    syncHealthViewModel: root.model.syncHealth
                    sheets: root.model
                }
            }
            SettingsSection {
                title: "Features"

                AISettingsCompactView {
                    viewModel: root.model.ai
                }
                // The local Messages and Mail panels, each below a divider.
                Repeater {
                    model: root.model.localFeatures

                    ColumnLayout {
                        id: panel

                        required property var modelData

                        Layout.fillWidth: true
                        spacing: 12

                        FeatureDivider {
                            Layout.topMargin: 12
                        }
                        LocalFeatureSettingsView {
                            Layout.topMargin: 16
                            Layout.bottomMargin: 16
                            viewModel: panel.modelData
                        }
                    }
                }
            }
            SettingsSection {
                title: "Your Account"

                AccountSectionView {
                    viewModel: root.model.account
                }
            }
        }
    }
}
