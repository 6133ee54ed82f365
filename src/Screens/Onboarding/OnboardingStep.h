#pragma once

#include <QList>
#include <optional>

namespace ovra {

/// The steps of the onboarding, in the order they are shown.
enum class OnboardingStep
{
    connectAccounts = 0,
    answerQuestions = 1,
};

/// The step with this raw value; none outside 0…1.
inline std::optional<OnboardingStep> onboardingStepFromRaw(int raw)
{
    if (raw < 0 || raw > 1)
        return std::nullopt;
    return static_cast<OnboardingStep>(raw);
}

} // namespace ovra
