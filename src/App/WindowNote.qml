import QtQuick
import Ovra

// A strip above every screen while something stands in the way of the user's session (the
// secret store, the back end out of reach): what happened, what it means for the user's data
// and "Try Again". Renders nothing otherwise.
Item {
    id: root

    // A WindowNoteModel.
    required property var status
    // Names the strip's parts for tests and scripted runs ("<prefix>Banner", ...).
    property string prefix: "secretStore"
    property string symbol: "lock.shield.fill"

    implicitHeight: root.status.shown ? strip.height + 16 : 0
    visible: root.status.shown

    Rectangle {
        id: strip

        objectName: root.prefix + "Banner"
        x: 16
        y: 8
        width: root.width - 32
        height: Math.max(row.implicitHeight, tryAgain.implicitHeight) + 20
        radius: Theme.radius
        color: Theme.withAlpha(Theme.orange, 0.12)
        border.width: 1
        border.color: Theme.withAlpha(Theme.orange, 0.35)

        Row {
            id: row

            x: 14
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 28 - (tryAgain.visible ? tryAgain.width + 12 : 0)
            spacing: 10

            SymbolIcon {
                anchors.top: parent.top
                anchors.topMargin: 1
                name: root.symbol
                tint: Theme.orange
                size: 16
            }
            Column {
                width: row.width - 16 - row.spacing
                spacing: 2

                ThemedText {
                    objectName: root.prefix + "Title"
                    width: parent.width
                    text: root.status.title
                    font.pixelSize: Theme.body
                    font.weight: Font.DemiBold
                }
                ThemedText {
                    objectName: root.prefix + "Message"
                    width: parent.width
                    text: root.status.message
                    font.pixelSize: Theme.footnote
                    color: Theme.secondaryLabel
                }
            }
        }
        ThemedButton {
            id: tryAgain

            objectName: root.prefix + "RetryButton"
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            visible: root.status.canRetry
            enabled: !root.status.retrying
            text: "Try Again"
            onClicked: root.status.retry()
        }
    }
}
