import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ovra

// First step: the address, the provider detected from it and, for providers that need one, the
// app-password warning.
Flickable {
    id: root

    required property var viewModel
    readonly property bool custom: root.viewModel.detectedProvider === "custom"

    contentWidth: width
    contentHeight: column.implicitHeight + 16 + 20
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ThemedScrollBar {
        overflowing: root.contentHeight > root.height
    }

    Column {
        id: column

        y: 16
        width: root.width
        spacing: 16

        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "envelope.fill"
            tint: Theme.secondaryLabel
            size: 40
        }
        ThemedText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Enter your email address"
            font.pixelSize: Theme.title3
            font.weight: Font.Medium
        }
        ThemedText {
            x: Theme.spacing
            width: parent.width - 2 * Theme.spacing
            horizontalAlignment: Text.AlignHCenter
            text: "We'll detect your email provider and configure settings automatically"
            font.pixelSize: Theme.subheadline
            color: Theme.secondaryLabel
        }
        ColumnLayout {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, 320)
            spacing: 8

            ThemedTextField {
                objectName: "emailField"
                Layout.fillWidth: true
                placeholderText: "Email address"
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase // qmllint disable type
                text: root.viewModel.email
                onTextEdited: root.viewModel.email = text
            }
            EdgeReveal {
                objectName: "providerRowReveal"
                shown: root.viewModel.isValidEmail
                animated: root.visible
                duration: 200
                Layout.fillWidth: true

                RowLayout {
                    objectName: "providerRow"
                    x: 4
                    width: parent.width - 8
                    spacing: 8

                    SymbolIcon {
                        name: root.viewModel.providerIconName
                        tint: root.custom ? Theme.secondaryLabel : Theme.accent
                    }
                    ThemedText {
                        objectName: "providerName"
                        text: root.viewModel.providerDisplayName
                        font.pixelSize: Theme.subheadline
                        color: root.custom ? Theme.secondaryLabel : Theme.label
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    SymbolIcon {
                        visible: root.viewModel.requiresAppPassword
                        name: "key.fill"
                        tint: Theme.orange
                        size: 12
                    }
                    ThemedText {
                        visible: root.viewModel.requiresAppPassword
                        text: "Requires App Password"
                        font.pixelSize: Theme.caption
                        color: Theme.orange
                    }
                }
            }
        }
        EdgeReveal {
            objectName: "appPasswordWarningReveal"
            shown: root.viewModel.requiresAppPassword
            animated: root.visible
            fromBottom: true
            duration: 200
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, 320)

            EmailAppPasswordWarning {
                width: parent.width
                provider: root.viewModel.detectedProvider
                helpURL: root.viewModel.appPasswordInstructions.helpURL ?? ""
            }
        }
    }
}
