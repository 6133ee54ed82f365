#pragma once

#include <QString>
#include <stdexcept>

namespace ovra {

/// A failed write of onboarding answers.
class OnboardingError : public std::runtime_error
{
public:
    static OnboardingError notAuthenticated();

    /// The text shown to the user.
    QString description() const { return QString::fromStdString(what()); }

private:
    explicit OnboardingError(const QString& description);
};

} // namespace ovra
