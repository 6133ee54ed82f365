#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace ovra {

/// The user's onboarding step, in the order of progress; stored in `users.onboarding_step`.
enum class OnboardingState
{
    authCreated,
    integrationsConnected,
    intentCaptured,
    dashboardUnlocked
};

/// Every state in the order of progress.
QList<OnboardingState> allOnboardingStates();
/// The stored text ("auth_created", ...).
QString rawValue(OnboardingState state);
/// The state whose stored text is exactly `raw`; none for any other text.
std::optional<OnboardingState> onboardingStateFromRaw(const QString& raw);
/// The declared name ("authCreated", ...), used in log lines.
QString caseName(OnboardingState state);

} // namespace ovra
