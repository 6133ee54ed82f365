import QtQuick
import QtQuick.Layouts
import Ovra

// The e-mail step's warning that the provider's regular password will not work, with a link to
// the page that creates an app password.
Rectangle {
    id: root

    required property string provider
    // Empty when the provider's help address is not a valid URL; the link is then left out.
    required property string helpURL
    readonly property var messages: ({
            "gmail": "Your regular Gmail password will NOT work. You must create an App Password from your Google Account first. Click the link below, then paste the 16-character password on the next screen.",
            "yahoo": "Your regular Yahoo password will NOT work. Generate an App Password from your Yahoo Account security settings first.",
            "icloud": "Your regular iCloud password will NOT work. Generate an App-Specific Password from appleid.apple.com first.",
            "protonmail": "ProtonMail requires the ProtonMail Bridge app to be installed and running on your Mac."
        })

    objectName: "appPasswordWarning"
    implicitHeight: column.implicitHeight + 2 * Theme.spacing
    radius: Theme.radius
    color: Theme.withAlpha(Theme.orange, 0.1)
    border.width: 1
    border.color: Theme.withAlpha(Theme.orange, 0.3)

    ColumnLayout {
        id: column

        anchors.fill: parent
        anchors.margins: Theme.spacing
        spacing: 10

        RowLayout {
            spacing: 6

            SymbolIcon {
                name: "exclamationmark.triangle.fill"
                tint: Theme.orange
            }
            ThemedText {
                text: "Important: App Password Required"
                font.pixelSize: Theme.subheadline
                font.weight: Font.DemiBold
            }
        }
        ThemedText {
            Layout.fillWidth: true
            text: root.messages[root.provider] ?? ""
            font.pixelSize: Theme.caption
            color: Theme.withAlpha(Theme.label, Theme.label.a * 0.8)
        }
        LinkLabel {
            visible: root.helpURL !== ""
            Layout.topMargin: 4
            text: "Create App Password Now"
            url: root.helpURL
            font.weight: Font.Medium
        }
    }
}
