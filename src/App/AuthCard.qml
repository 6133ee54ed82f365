import QtQuick
import QtQuick.Layouts
import Ovra

// The sign-in card: the confirmation panel after a sign-up without a session, the waiting
// panel while the account's session waits for the last user's wipe, otherwise the error
// banner above the form.
Rectangle {
    id: root

    required property var viewModel
    readonly property bool signingUp: root.viewModel.modeName === "signUp"
    readonly property bool confirming: root.viewModel.stateName === "needsEmailConfirmation"
    readonly property bool waiting: root.viewModel.sessionWaiting

    implicitHeight: content.implicitHeight + 2 * 24
    radius: 16
    color: Theme.controlBackground

    // Soft drop shadow, 10 points down: rings that fade outwards, drawn behind the card.
    Rectangle {
        z: -1
        anchors.fill: parent
        anchors.margins: -0
        anchors.topMargin: 10
        anchors.bottomMargin: -10
        radius: root.radius + 0
        color: Qt.rgba(0, 0, 0, 0.05)
    }
    Rectangle {
        z: -1
        anchors.fill: parent
        anchors.margins: -3
        anchors.topMargin: 7
        anchors.bottomMargin: -13
        radius: root.radius + 3
        color: Qt.rgba(0, 0, 0, 0.035)
    }
    Rectangle {
        z: -1
        anchors.fill: parent
        anchors.margins: -6
        anchors.topMargin: 4
        anchors.bottomMargin: -16
        radius: root.radius + 6
        color: Qt.rgba(0, 0, 0, 0.025)
    }
    Rectangle {
        z: -1
        anchors.fill: parent
        anchors.margins: -9
        anchors.topMargin: 1
        anchors.bottomMargin: -19
        radius: root.radius + 9
        color: Qt.rgba(0, 0, 0, 0.015)
    }

    ColumnLayout {
        id: content

        anchors.fill: parent
        anchors.margins: 24
        spacing: 14

        EmailConfirmationPanel {
            Layout.fillWidth: true
            visible: root.confirming
            address: root.viewModel.stateText
            mailOutbox: root.viewModel.mailOutbox
            onBack: root.viewModel.backToSignIn()
        }
        SessionWaitingPanel {
            Layout.fillWidth: true
            visible: root.waiting && !root.confirming
            viewModel: root.viewModel
        }
        ErrorBanner {
            Layout.fillWidth: true
            visible: !root.waiting && root.viewModel.stateName === "error"
            message: root.viewModel.stateText
        }
        ErrorBanner {
            objectName: "signedOutReason"
            Layout.fillWidth: true
            visible: !root.confirming && !root.waiting && root.viewModel.stateName !== "error"
                     && root.viewModel.signedOutReason !== ""
            message: root.viewModel.signedOutReason
        }
        AuthForm {
            Layout.fillWidth: true
            visible: !root.confirming && !root.waiting
            viewModel: root.viewModel
        }
    }
}
