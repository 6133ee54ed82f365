import QtQuick
import Ovra

// The strip above every screen while the secret store stands in the way: what happened, what
// it means for the user's data and, while nobody is signed in, "Try Again". Renders nothing
// otherwise.
Item {
    id: root

    // The application's SecretStoreStatus.
    required property var status

    implicitHeight: root.status.shown ? strip.height + 16 : 0
    visible: root.status.shown

    Rectangle {
        id: strip

        objectName: "secretStoreBanner"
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
                name: "lock.shield.fill"
                tint: Theme.orange
                size: 16
            }
            Column {
                width: row.width - 16 - row.spacing
                spacing: 2

                ThemedText {
                    objectName: "secretStoreTitle"
                    width: parent.width
                    text: root.status.title
                    font.pixelSize: Theme.body
                    font.weight: Font.DemiBold
                }
                ThemedText {
                    objectName: "secretStoreMessage"
                    width: parent.width
                    text: root.status.message
                    font.pixelSize: Theme.footnote
                    color: Theme.secondaryLabel
                }
            }
        }
        ThemedButton {
            id: tryAgain

            objectName: "secretStoreRetryButton"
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
