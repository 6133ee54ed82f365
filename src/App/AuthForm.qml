import QtQuick
import QtQuick.Layouts
import Ovra

// The sign-in or sign-up form: e-mail, password, in sign-up mode the confirmation with its
// rule, the primary button and the mode switch. Return in a field submits nothing.
ColumnLayout {
    id: root

    required property var viewModel
    readonly property bool signingUp: root.viewModel.modeName === "signUp"
    readonly property bool loading: root.viewModel.stateName === "loading"

    spacing: 14

    CaptionedField {
        Layout.fillWidth: true
        caption: "Email"

        ThemedTextField {
            objectName: "emailField"
            Layout.fillWidth: true
            placeholderText: "you@example.com"
            text: root.viewModel.email
            onTextEdited: {
                root.viewModel.email = text;
                root.viewModel.clearError();
            }
        }
    }

    CaptionedField {
        Layout.fillWidth: true
        caption: "Password"

        ThemedTextField {
            objectName: "passwordField"
            Layout.fillWidth: true
            placeholderText: "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"
            echoMode: TextInput.Password
            text: root.viewModel.password
            onTextEdited: {
                root.viewModel.password = text;
                root.viewModel.clearError();
            }
        }
        ThemedButton {
            objectName: "forgotPasswordButton"
            visible: !root.signingUp
            look: "plain"
            text: "Forgot password?"
            textColor: Theme.accent
            font.pixelSize: Theme.subheadline
            onClicked: {
                root.viewModel.forgotPasswordEmail = root.viewModel.email;
                root.viewModel.showForgotPassword = true;
            }
        }
    }

    CaptionedField {
        Layout.fillWidth: true
        visible: root.signingUp
        caption: "Confirm Password"

        ThemedTextField {
            objectName: "confirmPasswordField"
            Layout.fillWidth: true
            placeholderText: "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"
            echoMode: TextInput.Password
            text: root.viewModel.confirmPassword
            onTextEdited: root.viewModel.confirmPassword = text
        }
        ThemedText {
            objectName: "mismatchHint"
            visible: root.viewModel.confirmPassword.length > 0 && !root.viewModel.passwordsMatch
            text: "Passwords don't match"
            color: Theme.red
            font.pixelSize: Theme.subheadline
        }
        PasswordRequirement {
            text: "At least 8 characters"
            isMet: root.viewModel.isPasswordLongEnough
        }
    }

    PrimaryAuthButton {
        objectName: "primaryButton"
        Layout.fillWidth: true
        text: root.signingUp ? "Create Account" : "Sign In"
        loading: root.loading
        valid: root.viewModel.isFormValid
        onClicked: root.viewModel.startSubmit()
    }

    Item {
        Layout.fillWidth: true
        implicitHeight: modeRow.implicitHeight

        Row {
            id: modeRow

            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4

        ThemedText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.signingUp ? "Already have an account?" : "Don't have an account?"
            color: Theme.secondaryLabel
            wrapMode: Text.NoWrap
        }
        ThemedButton {
            objectName: "modeSwitch"
            anchors.verticalCenter: parent.verticalCenter
            look: "plain"
            text: root.signingUp ? "Sign in" : "Sign up"
            textColor: Theme.accent
            font.weight: Font.Medium
            onClicked: root.viewModel.toggleMode()
        }
        }
    }
}
