#pragma once

#include "Error.h"

namespace ovra {

/// A failed write of onboarding answers.
class OnboardingError : public Error
{
public:
    static OnboardingError notAuthenticated();

    /// The text shown to the user.
    QString description() const { return QString::fromStdString(what()); }

private:
    explicit OnboardingError(const QString& description);
};

} // namespace ovra
