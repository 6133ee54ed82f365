import QtQuick
import Ovra

// The card that asks whether a task marked done should be completed in its service as well:
// symbol, question, the item's title and three answers; answers are disabled while updating.
Rectangle {
    id: root

    required property var confirmation
    readonly property bool todoist: root.confirmation.source === "todoist"
    readonly property color firstColor: root.todoist ? Theme.red : Theme.green

    signal markComplete
    signal localOnly
    signal cancel

    objectName: "confirmationCard"
    width: 300
    height: card.implicitHeight
    radius: 12
    color: Theme.windowBackground
    border.width: 1
    border.color: Theme.separator

    Column {
        id: card

        width: parent.width

        Column {
            width: parent.width
            topPadding: 24
            bottomPadding: 16
            spacing: 8

            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: root.confirmation.iconName
                tint: root.todoist ? Theme.red : Theme.secondaryLabel
                size: 24
            }
            ThemedText {
                objectName: "confirmationQuestion"
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.confirmation.question
                font.pixelSize: 15
                font.weight: Font.DemiBold
                wrapMode: Text.NoWrap
            }
        }
        ThemedText {
            objectName: "confirmationTitle"
            x: 24
            width: parent.width - 48
            bottomPadding: root.confirmation.failed ? 8 : 24
            text: root.confirmation.itemTitle
            font.pixelSize: 13
            color: Theme.secondaryLabel
            horizontalAlignment: Text.AlignHCenter
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        ThemedText {
            objectName: "confirmationFailure"
            x: 24
            width: parent.width - 48
            bottomPadding: 24
            text: root.confirmation.failureText
            font.pixelSize: 13
            color: Theme.red
            horizontalAlignment: Text.AlignHCenter
            visible: root.confirmation.failed
        }
        CardDivider {}
        CardAnswer {
            objectName: "confirmButton"
            width: parent.width
            enabled: !root.confirmation.isLoading
            busy: root.confirmation.isLoading
            text: root.confirmation.failed ? "Try again" : root.confirmation.confirmText
            color: root.firstColor
            onClicked: root.markComplete()
        }
        CardDivider {}
        CardAnswer {
            objectName: "localOnlyButton"
            width: parent.width
            enabled: !root.confirmation.isLoading
            text: "No, just mark done here"
            color: Theme.withAlpha(Theme.label, Theme.label.a * 0.8)
            onClicked: root.localOnly()
        }
        CardDivider {}
        CardAnswer {
            objectName: "cancelButton"
            width: parent.width
            enabled: !root.confirmation.isLoading
            text: "Cancel"
            color: Theme.secondaryLabel
            font.weight: Font.Normal
            onClicked: root.cancel()
        }
    }

    component CardDivider: Rectangle {
        width: parent ? parent.width : 0
        height: 1
        color: Theme.separator
    }
}
