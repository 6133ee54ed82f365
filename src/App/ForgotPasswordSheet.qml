import QtQuick
import QtQuick.Layouts
import Ovra

// The password reset sheet over the sign-in screen: a form with one e-mail field, then, once
// the link has gone out, a confirmation, both under the same header. It keeps no state; the
// face follows the model.
Rectangle {
    id: root

    required property var viewModel
    readonly property bool sent: root.viewModel.forgotPasswordSent

    color: Qt.rgba(0, 0, 0, 0.25)

    // Clicks outside the sheet go nowhere: the screen behind it is not reachable while it shows.
    MouseArea {
        anchors.fill: parent
    }

    Rectangle {
        objectName: "resetSheet"
        anchors.centerIn: parent
        width: 360
        height: content.implicitHeight + 2 * 24
        radius: 12
        color: Theme.controlBackground
        border.width: 1
        border.color: Theme.separator

        Column {
            id: content

            anchors.fill: parent
            anchors.margins: 24
            spacing: 14

            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "key.fill"
                tint: Theme.accent
                size: 32
            }
            ThemedText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Reset Password"
                font.pixelSize: Theme.title3
                font.weight: Font.DemiBold
            }
            ThemedText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Enter your email and we'll send you a reset link"
                color: Theme.secondaryLabel
            }
            CaptionedField {
                width: parent.width
                visible: !root.sent
                caption: "Email"

                ThemedTextField {
                    objectName: "resetEmailField"
                    Layout.fillWidth: true
                    placeholderText: "you@example.com"
                    text: root.viewModel.forgotPasswordEmail
                    onTextEdited: root.viewModel.forgotPasswordEmail = text
                }
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: !root.sent
                spacing: 12

                ThemedButton {
                    objectName: "resetCancel"
                    text: "Cancel"
                    onClicked: root.viewModel.showForgotPassword = false
                }
                ThemedButton {
                    objectName: "resetSend"
                    look: "prominent"
                    text: "Send Reset Link"
                    enabled: root.viewModel.forgotPasswordEmail.length > 0
                    onClicked: root.viewModel.startPasswordReset()
                }
            }
            ResetConfirmation {
                width: parent.width
                visible: root.sent
                address: root.viewModel.forgotPasswordEmail
                mailOutbox: root.viewModel.mailOutbox
                onDone: {
                    root.viewModel.finishPasswordReset();
                    root.viewModel.showForgotPassword = false;
                }
            }
        }
    }
}
