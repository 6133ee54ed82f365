import QtQuick
import Ovra

// The reset sheet's second face: the link went out to the address, or, from a back end that
// keeps its mails, lies in a file in its outbox, whose path can be copied or opened; "Done"
// closes the sheet.
Column {
    id: root

    property string address
    property string mailOutbox
    readonly property bool keptHere: root.mailOutbox.length > 0

    signal done

    spacing: 12

    Item {
        width: 1
        height: 8
    }
    SymbolIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        name: root.keptHere ? "envelope.badge.fill" : "checkmark.circle.fill"
        tint: root.keptHere ? Theme.accent : Theme.green
        size: 40
    }
    ThemedText {
        objectName: "resetHeading"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: root.keptHere ? "Open the link in the saved email" : "Check your email"
        font.pixelSize: Theme.title3
        font.weight: Font.Medium
    }
    ThemedText {
        objectName: "resetSentMessage"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        text: root.keptHere
              ? "This back end keeps its mails instead of sending them. The reset link for "
                + root.address + " is in a file in this folder:"
              : "We sent a password reset link to " + root.address
        color: Theme.secondaryLabel
    }
    // Read-only but selectable, so the path can be copied into a terminal or a file manager.
    Rectangle {
        width: parent.width
        height: outboxPath.implicitHeight + 12
        visible: root.keptHere
        radius: Theme.controlRadius
        color: Theme.textBackground
        border.width: 1
        border.color: Theme.border

        TextEdit {
            id: outboxPath

            objectName: "resetOutboxPath"
            anchors.fill: parent
            anchors.margins: 6
            readOnly: true
            selectByMouse: true
            selectByKeyboard: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.WrapAnywhere
            horizontalAlignment: TextEdit.AlignHCenter
            text: root.mailOutbox
            color: Theme.label
            selectionColor: Theme.accent
            selectedTextColor: Theme.textOnAccent
            font.family: "monospace"
            font.pixelSize: Theme.footnote
        }
    }
    Item {
        width: 1
        height: 8
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 12

        ThemedButton {
            objectName: "resetOpenOutbox"
            visible: root.keptHere
            text: "Open Folder"
            onClicked: Qt.openUrlExternally(root.folderUrl(root.mailOutbox))
        }
        ThemedButton {
            objectName: "resetDone"
            look: "prominent"
            text: "Done"
            onClicked: root.done()
        }
    }

    // Each segment encoded, so a path with spaces, "#" or "?" still names the folder.
    function folderUrl(path: string): string {
        return "file://" + path.split("/").map(encodeURIComponent).join("/");
    }
}
