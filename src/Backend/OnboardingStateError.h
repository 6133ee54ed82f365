#pragma once

#include "Error.h"

namespace ovra {

/// A failed change of the onboarding step.
class OnboardingStateError : public Error
{
public:
    static OnboardingStateError notAuthenticated();

    /// The text shown to the user.
    QString description() const { return QString::fromStdString(what()); }

private:
    explicit OnboardingStateError(const QString& description);
};

} // namespace ovra
