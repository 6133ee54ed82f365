import QtQuick
import QtQuick.Layouts
import Ovra

// The wizard that connects an IMAP mailbox: header with the step title and close button, step
// indicator, the current step's view and the bottom button bar.
Rectangle {
    id: root

    // An IMAPConnectionViewModel, owned by whoever opened the wizard.
    required property var viewModel
    readonly property string step: root.viewModel.currentStepName
    readonly property var stepIndex: ({
            "emailInput": 0,
            "credentials": 1,
            "testing": 2,
            "result": 3
        })
    readonly property var stepTitle: ({
            "emailInput": "Email Address",
            "credentials": "Credentials",
            "testing": "Connecting",
            "result": "Done"
        })

    signal completed
    signal cancelled
    signal dismissed

    // Closing stops a test still under way, so no account is added after the wizard is gone.
    function close() {
        root.viewModel.cancel();
        root.cancelled();
        root.dismissed();
    }

    function finish() {
        root.completed();
        root.dismissed();
    }

    implicitWidth: 480
    implicitHeight: 520
    color: Theme.windowBackground

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.margins: Theme.spacing

            ColumnLayout {
                spacing: 4

                ThemedText {
                    text: "Connect Email Account"
                    font.pixelSize: Theme.headline
                    font.weight: Font.DemiBold
                }
                ThemedText {
                    objectName: "stepTitle"
                    text: root.stepTitle[root.step]
                    font.pixelSize: Theme.subheadline
                    color: Theme.secondaryLabel
                }
            }
            Item {
                Layout.fillWidth: true
            }
            ThemedButton {
                objectName: "closeButton"
                look: "plain"
                Accessible.name: "Close"
                contentItem: SymbolIcon {
                    name: "xmark.circle.fill"
                    tint: Theme.secondaryLabel
                    size: Theme.title2 + 3
                }
                onClicked: root.close()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.separator
        }
        Item {
            Layout.topMargin: 20
            Layout.fillWidth: true
            implicitHeight: indicator.implicitHeight

            StepIndicator {
                id: indicator

                anchors.horizontalCenter: parent.horizontalCenter
                currentStep: root.stepIndex[root.step]
                totalSteps: 3
            }
        }
        // Only the current step is shown; the step views keep no state of their own.
        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 24
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            currentIndex: root.stepIndex[root.step]

            EmailInputStep {
                viewModel: root.viewModel
            }
            CredentialsStep {
                viewModel: root.viewModel
            }
            ConnectionTestStep {
                viewModel: root.viewModel
            }
            ConnectionResultStep {
                viewModel: root.viewModel
                onDone: root.finish()
            }
        }
        RowLayout {
            objectName: "bottomBar"
            // Empty on the result step, which brings its own buttons; none during the test.
            visible: root.step !== "testing"
            Layout.topMargin: 24
            Layout.bottomMargin: 20
            Layout.leftMargin: 24
            Layout.rightMargin: 24

            ThemedButton {
                objectName: "backButton"
                visible: root.step === "credentials"
                text: "Back"
                onClicked: root.viewModel.goBack()
            }
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: Theme.controlHeight
            }
            ThemedButton {
                objectName: "nextButton"
                visible: root.step === "emailInput" || root.step === "credentials"
                look: "prominent"
                text: root.step === "credentials" ? "Connect" : "Continue"
                enabled: root.step === "credentials" ? root.viewModel.canConnect : root.viewModel.isValidEmail
                onClicked: root.viewModel.nextStep()
            }
        }
    }

}
