import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ovra

// The onboarding screen: a progress bar, the current step, and on the questions step a bar
// with Back, Skip and Continue. Every decision is the step machine's.
Rectangle {
    id: root

    // A MultiStepOnboardingCoordinator, owned by the sign-in gate.
    required property var coordinator
    readonly property bool onQuestions: root.coordinator.currentStep === 1
    readonly property int question: root.coordinator.questionCoordinator.currentStep

    // Each step, and each question, fades in as it appears.
    onOnQuestionsChanged: fadeIn.restart()
    onQuestionChanged: fadeIn.restart()
    color: Theme.windowBackground

    NumberAnimation {
        id: fadeIn

        target: content
        property: "opacity"
        from: 0
        to: 1
        duration: 250
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            id: track

            Layout.fillWidth: true
            Layout.preferredHeight: 3
            color: Theme.withAlpha(Theme.label, 0.08)

            Rectangle {
                objectName: "progressFill"
                height: parent.height
                width: track.width * (root.coordinator.currentStep + 1) * 0.25
                color: Theme.accent

                Behavior on width {
                    NumberAnimation {
                        duration: 300
                        // The 6.4 linter does not know the easing curve's group.
                        // qmllint disable
                        easing.type: Easing.InOutQuad
                        // qmllint enable
                    }
                }
            }
        }
        Item {
            id: content

            Layout.fillWidth: true
            Layout.fillHeight: true

            ConnectAccountsStepView {
                objectName: "connectAccounts"
                anchors.fill: parent
                visible: !root.onQuestions
                accountsViewModel: root.coordinator.accountsViewModel
                accountGroups: root.coordinator.accountGroups
                onContinueRequested: root.coordinator.proceed()
                onSignInRequested: root.coordinator.signOut()
            }
            QuestionsStepView {
                objectName: "questions-" + root.question
                anchors.fill: parent
                visible: root.onQuestions
                coordinator: root.coordinator.questionCoordinator
            }
        }
        RowLayout {
            objectName: "bottomBar"
            Layout.fillWidth: true
            Layout.leftMargin: 32
            Layout.rightMargin: 32
            Layout.bottomMargin: 32
            visible: root.onQuestions
            spacing: 16

            ThemedButton {
                objectName: "backButton"
                look: "plain"
                enabled: !root.coordinator.isLoading
                Accessible.name: "Back"
                onClicked: root.coordinator.goBack()
                contentItem: Row {
                    spacing: 4

                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron.left"
                        tint: Theme.secondaryLabel
                        size: 13
                    }
                    ThemedText {
                        text: "Back"
                        font.pixelSize: Theme.callout
                        font.weight: Font.Medium
                        color: Theme.secondaryLabel
                    }
                }
            }
            Item {
                Layout.fillWidth: true
            }
            ThemedButton {
                objectName: "skipButton"
                look: "plain"
                enabled: !root.coordinator.isLoading
                Accessible.name: "Skip"
                contentItem: ThemedText {
                    text: "Skip"
                    font.pixelSize: Theme.callout
                    font.weight: Font.Medium
                    color: Theme.secondaryLabel
                }
                onClicked: root.coordinator.skip()
            }
            Button {
                id: continueButton

                objectName: "nextButton"
                enabled: root.coordinator.canProceed && !root.coordinator.isLoading
                leftPadding: 24
                rightPadding: 24
                topPadding: 12
                bottomPadding: 12
                Accessible.name: root.coordinator.isLastQuestion ? "Continue" : "Next"
                background: Rectangle {
                    radius: 10
                    color: root.coordinator.canProceed ? (continueButton.down ? Qt.darker(Theme.accent, 1.15) : Theme.accent) : Theme.withAlpha(Theme.secondaryLabel, 0.3)
                }
                contentItem: Row {
                    spacing: 6

                    ProgressRing {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.coordinator.isLoading
                        running: visible
                        width: 14
                        height: 14
                        lineWidth: 2
                        color: Theme.textOnAccent
                    }
                    ThemedText {
                        objectName: "nextTitle"
                        text: root.coordinator.isLastQuestion ? "Continue" : "Next"
                        font.pixelSize: Theme.callout
                        font.weight: Font.DemiBold
                        color: Theme.textOnAccent
                    }
                }
                onClicked: root.coordinator.proceed()
            }
        }
    }
}
