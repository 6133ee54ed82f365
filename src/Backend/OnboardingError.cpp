#include "OnboardingError.h"

namespace ovra {

OnboardingError::OnboardingError(const QString& description)
    : std::runtime_error(description.toStdString())
{}

OnboardingError OnboardingError::notAuthenticated()
{
    return OnboardingError(
        QStringLiteral("User must be authenticated to save onboarding responses"));
}

} // namespace ovra
