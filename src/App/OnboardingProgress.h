#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

namespace ovra {

/// Where the signed-in user stands in the onboarding, as the sign-in gate reads it.
class OnboardingProgress : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    /// The stored text of the current step ("auth_created", ...).
    virtual QString currentStateText() const = 0;
    virtual bool isDashboardUnlocked() const = 0;
    /// Reads the step again; never throws, a failure keeps what is known.
    virtual QCoro::Task<> refresh() = 0;

Q_SIGNALS:
    void changed();
};

} // namespace ovra
