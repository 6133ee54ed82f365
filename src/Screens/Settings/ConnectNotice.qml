import QtQuick
import QtQuick.Layouts
import Ovra

// Why the last connect ended without connecting, in a sentence under the connect buttons; or,
// while a connect waits for a sign-in page no browser took, that page's link to copy. Hidden
// while there is nothing to say.
RowLayout {
    id: root

    // The AccountsViewModel's connectNotice and connectLink.
    required property string notice
    required property string link

    signal copyRequested

    objectName: "connectNotice"
    visible: root.notice !== ""
    spacing: 6

    // Beside the first line of a sentence that wraps.
    Item {
        Layout.fillHeight: true
        implicitWidth: icon.width

        SymbolIcon {
            id: icon

            y: 1
            name: "info.circle"
            tint: Theme.orange
            size: 12
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4

        ThemedText {
            objectName: "connectNoticeText"
            Layout.fillWidth: true
            text: root.notice
            font.pixelSize: Theme.footnote
            color: Theme.orange
        }
        ThemedText {
            objectName: "connectLinkText"
            Layout.fillWidth: true
            visible: root.link !== ""
            text: root.link
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 3
            elide: Text.ElideRight
            font.pixelSize: Theme.footnote
            color: Theme.secondaryLabel
        }
        ThemedButton {
            objectName: "copyLinkButton"
            visible: root.link !== ""
            look: "plain"
            text: "Copy Link"
            font.pixelSize: Theme.footnote
            textColor: Theme.accent
            onClicked: root.copyRequested()
        }
    }
}
