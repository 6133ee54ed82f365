import QtQuick
import QtQuick.Layouts
import Ovra

// Host, port, security and login name. Open from the start for other servers; for a known
// provider it overrides only the login name in practice.
ColumnLayout {
    id: root

    required property var viewModel
    readonly property bool custom: root.viewModel.detectedProvider === "custom"

    objectName: "serverSettings"
    spacing: 16

    Rectangle {
        visible: !root.custom
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: Theme.separator
    }
    ThemedText {
        objectName: "serverSettingsTitle"
        text: root.custom ? "IMAP Server Settings" : "Override Settings"
        font.pixelSize: Theme.subheadline
        font.weight: Font.Medium
        color: Theme.secondaryLabel
    }
    CaptionedField {
        Layout.fillWidth: true
        caption: "IMAP Server"

        ThemedTextField {
            objectName: "hostField"
            Layout.fillWidth: true
            placeholderText: "imap.example.com"
            text: root.viewModel.imapHost
            onTextEdited: root.viewModel.imapHost = text
        }
    }
    RowLayout {
        spacing: 16

        CaptionedField {
            caption: "Port"

            ThemedTextField {
                objectName: "portField"
                Layout.preferredWidth: 80
                placeholderText: "993"
                text: root.viewModel.imapPort
                onTextEdited: root.viewModel.imapPort = text
            }
        }
        CaptionedField {
            caption: "Security"

            SecurityPicker {
                Layout.preferredWidth: 200
                value: root.viewModel.imapSecurity
                onPicked: choice => root.viewModel.imapSecurity = choice
            }
        }
    }
    ThemedText {
        objectName: "securityWarning"
        Layout.fillWidth: true
        visible: text.length > 0
        text: root.viewModel.securityWarning
        font.pixelSize: Theme.subheadline
        color: Theme.orange
        wrapMode: Text.WordWrap
    }
    CaptionedField {
        Layout.fillWidth: true
        caption: "Username (if different from email)"

        ThemedTextField {
            objectName: "usernameField"
            Layout.fillWidth: true
            placeholderText: root.viewModel.email
            text: root.viewModel.username
            onTextEdited: root.viewModel.username = text
        }
    }
}
