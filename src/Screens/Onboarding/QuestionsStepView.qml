import QtQuick
import Ovra

// The questions step: the shown question and nothing else; the buttons are the container's.
OnboardingQuestionView {}
