import QtQuick
import Ovra

// Where a back end that keeps its mails instead of sending them put one: the folder's path,
// read-only but selectable so it can be copied, and a button that opens the folder.
Column {
    id: root

    required property string folder

    spacing: 12

    Rectangle {
        width: parent.width
        height: path.implicitHeight + 12
        radius: Theme.controlRadius
        color: Theme.textBackground
        border.width: 1
        border.color: Theme.border

        TextEdit {
            id: path

            objectName: "outboxPath"
            anchors.fill: parent
            anchors.margins: 6
            readOnly: true
            selectByMouse: true
            selectByKeyboard: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.WrapAnywhere
            horizontalAlignment: TextEdit.AlignHCenter
            text: root.folder
            color: Theme.label
            selectionColor: Theme.accent
            selectedTextColor: Theme.textOnAccent
            font.family: "monospace"
            font.pixelSize: Theme.footnote
        }
    }
    ThemedButton {
        objectName: "openOutbox"
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Open Folder"
        onClicked: Qt.openUrlExternally(root.folderUrl(root.folder))
    }

    // Each segment encoded, so a path with spaces, "#" or "?" still names the folder.
    function folderUrl(folderPath: string): string {
        return "file://" + folderPath.split("/").map(encodeURIComponent).join("/");
    }
}
