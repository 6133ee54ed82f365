#include "OnboardingState.h"

namespace ovra {

QList<OnboardingState> allOnboardingStates()
{
    return {OnboardingState::authCreated, OnboardingState::integrationsConnected,
            OnboardingState::intentCaptured, OnboardingState::dashboardUnlocked};
}

QString rawValue(OnboardingState state)
{
    switch (state) {
    case OnboardingState::authCreated:
        return QStringLiteral("auth_created");
    case OnboardingState::integrationsConnected:
        return QStringLiteral("integrations_connected");
    case OnboardingState::intentCaptured:
        return QStringLiteral("intent_captured");
    case OnboardingState::dashboardUnlocked:
        return QStringLiteral("dashboard_unlocked");
    }
    return {};
}

std::optional<OnboardingState> onboardingStateFromRaw(const QString& raw)
{
    for (OnboardingState state : allOnboardingStates()) {
        if (rawValue(state) == raw)
            return state;
    }
    return std::nullopt;
}

QString caseName(OnboardingState state)
{
    switch (state) {
    case OnboardingState::authCreated:
        return QStringLiteral("authCreated");
    case OnboardingState::integrationsConnected:
        return QStringLiteral("integrationsConnected");
    case OnboardingState::intentCaptured:
        return QStringLiteral("intentCaptured");
    case OnboardingState::dashboardUnlocked:
        return QStringLiteral("dashboardUnlocked");
    }
    return {};
}

} // namespace ovra
