import QtQuick
import QtQuick.Controls.Basic
import Ovra

// Last step: the connected account, or why the connection failed with tips and a way back.
Item {
    id: root

    required property var viewModel
    readonly property bool success: root.viewModel.testingStatusName === "success"
    readonly property var account: root.viewModel.connectedAccount

    signal done

    Flickable {
        id: flickable

        anchors.top: parent.top
        anchors.bottom: buttons.top
        anchors.bottomMargin: 20
        width: parent.width
        contentWidth: width
        contentHeight: Math.max(height, content.height)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ThemedScrollBar {
            overflowing: content.height > flickable.height
        }

        Column {
            id: content

            y: Math.max(0, (parent.height - height) / 2)
            width: parent.width
            spacing: 16

            SymbolIcon {
                objectName: "resultSymbol"
                anchors.horizontalCenter: parent.horizontalCenter
                name: root.success ? "checkmark.circle.fill" : "xmark.circle.fill"
                tint: root.success ? Theme.green : Theme.red
                size: 64
            }
            ThemedText {
                objectName: "resultTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.success ? "Account Connected!" : "Connection Failed"
                font.pixelSize: Theme.title2
                font.weight: Font.DemiBold
            }
            Rectangle {
                objectName: "accountCard"
                visible: root.success && root.account.email !== undefined
                anchors.horizontalCenter: parent.horizontalCenter
                width: card.width + 2 * Theme.spacing
                height: card.height + 2 * Theme.spacing
                radius: Theme.radius
                color: Theme.controlBackground

                Column {
                    id: card

                    anchors.centerIn: parent
                    spacing: 8

                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 12

                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: root.account.iconName ?? ""
                            tint: Theme.accent
                        }
                        ThemedText {
                            text: root.account.email ?? ""
                            font.pixelSize: Theme.headline
                            font.weight: Font.DemiBold
                            wrapMode: Text.NoWrap
                        }
                    }
                    ThemedText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: root.account.providerName ?? ""
                        font.pixelSize: Theme.subheadline
                        color: Theme.secondaryLabel
                    }
                }
            }
            ThemedText {
                objectName: "resultExplanation"
                visible: root.success || root.viewModel.errorMessage !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, 320)
                horizontalAlignment: Text.AlignHCenter
                text: root.success ? "Your email account is now connected. We'll start syncing your emails shortly." : root.viewModel.errorMessage
                font.pixelSize: Theme.subheadline
                color: Theme.secondaryLabel
            }
            Column {
                objectName: "certificateTrust"
                visible: !root.success && root.viewModel.untrustedCertificateFingerprint !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, 360)
                spacing: 8

                ThemedText {
                    width: parent.width
                    text: "This mail server runs on your computer with its own certificate. Trust it only if this fingerprint (SHA-256) is the one its app shows:"
                    font.pixelSize: Theme.subheadline
                    color: Theme.secondaryLabel
                }
                ThemedText {
                    objectName: "certificateFingerprint"
                    width: parent.width
                    text: root.viewModel.untrustedCertificateFingerprint
                    font.pixelSize: Theme.caption
                    wrapMode: Text.WrapAnywhere
                }
                ThemedButton {
                    objectName: "trustCertificateButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Trust This Certificate"
                    onClicked: root.viewModel.trustCertificateAndRetry()
                }
            }
            TroubleshootingBox {
                visible: !root.success && root.viewModel.troubleshootingTips.length > 0
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, 360)
                tips: root.viewModel.troubleshootingTips
            }
        }
    }
    Row {
        id: buttons

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        spacing: 12

        ThemedButton {
            objectName: "doneButton"
            visible: root.success
            look: "prominent"
            text: "Done"
            onClicked: root.done()
        }
        ThemedButton {
            objectName: "editSettingsButton"
            visible: !root.success
            text: "Edit Settings"
            onClicked: root.viewModel.editSettings()
        }
        ThemedButton {
            objectName: "tryAgainButton"
            visible: !root.success
            look: "prominent"
            text: "Try Again"
            onClicked: root.viewModel.tryAgain()
        }
    }
}
