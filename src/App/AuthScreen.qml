import QtQuick
import Ovra

// The sign-in and sign-up screen: header, one card with the form (or the e-mail confirmation
// panel) and the footer. All work goes through the screen's own AuthViewModel.
Rectangle {
    id: root

    // The screen's own AuthViewModel; it goes with the screen.
    required property var viewModel

    color: Theme.windowBackground

    Column {
        id: header

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 48
        spacing: 8

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            height: 120
            width: 120
            fillMode: Image.PreserveAspectFit
            source: "qrc:/Ovra/icons/ovra-logo.svg"
        }
        ThemedText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.viewModel.modeName === "signUp" ? "Create your account" : "Welcome back"
            color: Theme.secondaryLabel
            font.pixelSize: Theme.title3
        }
    }

    AuthCard {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: (header.height - footer.height) / 2
        width: Math.min(360, parent.width - 2 * Theme.spacing)
        viewModel: root.viewModel
    }

    Column {
        id: footer

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        spacing: 2

        Repeater {
            model: ["By continuing, you agree to our Terms of Service", "and Privacy Policy"]

            ThemedText {
                required property string modelData

                anchors.horizontalCenter: parent.horizontalCenter
                text: modelData
                color: Theme.tertiaryLabel
                font.pixelSize: Theme.caption
            }
        }
    }

    ForgotPasswordSheet {
        anchors.fill: parent
        visible: root.viewModel.showForgotPassword
        viewModel: root.viewModel
    }
}
