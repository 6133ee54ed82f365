import QtQuick
import QtQuick.Layouts
import Ovra

// Third step: a ring and status while the server is tried, the progress list and Cancel.
Item {
    id: root

    required property var viewModel
    readonly property string status: root.viewModel.testingStatusName
    readonly property bool running: root.status === "connecting" || root.status === "authenticating" || root.status === "saving"
    readonly property var presentation: ({
            "idle": ["envelope.fill", Theme.secondaryLabel, "Ready to Connect"],
            "connecting": ["network", Theme.accent, "Connecting..."],
            "authenticating": ["person.badge.key.fill", Theme.accent, "Authenticating..."],
            "saving": ["checkmark.circle", Theme.green, "Almost Done..."],
            "success": ["checkmark.circle.fill", Theme.green, "Connected!"],
            "failed": ["xmark.circle.fill", Theme.red, "Connection Failed"]
        })

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: root.running ? -cancel.height : 0
        width: parent.width
        spacing: 24

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 80
            height: 80

            Rectangle {
                anchors.fill: parent
                radius: 40
                color: "transparent"
                border.width: 4
                border.color: Theme.withAlpha(Theme.accent, 0.2)
            }
            ProgressRing {
                anchors.fill: parent
                running: root.running
                color: Theme.accent
            }
            SymbolIcon {
                objectName: "statusSymbol"
                anchors.centerIn: parent
                name: root.presentation[root.status][0]
                tint: root.presentation[root.status][1]
                size: 32
            }
        }
        Column {
            width: parent.width
            spacing: 8

            ThemedText {
                objectName: "statusTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.presentation[root.status][2]
                font.pixelSize: Theme.title2
                font.weight: Font.Medium
            }
            ThemedText {
                objectName: "testingMessage"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.viewModel.testingMessage
                font.pixelSize: Theme.subheadline
                color: Theme.secondaryLabel
            }
        }
        Rectangle {
            objectName: "progressList"
            visible: root.running
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, 280)
            height: rows.implicitHeight + 2 * Theme.spacing
            radius: Theme.radius
            color: Theme.controlBackground

            ColumnLayout {
                id: rows

                anchors.fill: parent
                anchors.margins: Theme.spacing
                spacing: 12

                ProgressStepRow {
                    title: "Connect to server"
                    isComplete: root.status !== "connecting"
                    isActive: root.status === "connecting"
                }
                ProgressStepRow {
                    title: "Authenticate"
                    isComplete: root.status === "saving" || root.status === "success"
                    isActive: root.status === "authenticating"
                }
                ProgressStepRow {
                    title: "Save account"
                    isComplete: root.status === "success"
                    isActive: root.status === "saving"
                }
            }
        }
    }
    ThemedButton {
        id: cancel

        objectName: "cancelButton"
        visible: root.running
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        text: "Cancel"
        onClicked: root.viewModel.reset()
    }
}
