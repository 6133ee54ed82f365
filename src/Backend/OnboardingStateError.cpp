#include "OnboardingStateError.h"

namespace ovra {

OnboardingStateError::OnboardingStateError(const QString& description)
    : Error(ErrorKind::Auth, description)
{}

OnboardingStateError OnboardingStateError::notAuthenticated()
{
    return OnboardingStateError(QStringLiteral("User must be authenticated"));
}

} // namespace ovra
