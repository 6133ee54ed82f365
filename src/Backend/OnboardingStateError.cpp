#include "OnboardingStateError.h"

namespace ovra {

OnboardingStateError::OnboardingStateError(const QString& description)
    : std::runtime_error(description.toStdString())
{}

OnboardingStateError OnboardingStateError::notAuthenticated()
{
    return OnboardingStateError(QStringLiteral("User must be authenticated"));
}

} // namespace ovra
