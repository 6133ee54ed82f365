#include "OnboardingError.h"

namespace ovra {

OnboardingError::OnboardingError(const QString& description) : Error(ErrorKind::Auth, description)
{}

OnboardingError OnboardingError::notAuthenticated()
{
    return OnboardingError(
        QStringLiteral("User must be authenticated to save onboarding responses"));
}

} // namespace ovra
