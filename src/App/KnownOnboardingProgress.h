#pragma once

#include "OnboardingProgress.h"

namespace ovra {

class OnboardingStateManager;
class SupabaseManager;
class UserDefaults;

/// The signed-in user's onboarding step as the gate reads it: the back end's, but never less
/// than the furthest step this machine has seen for the same user, so a refresh that fails
/// (offline) does not send an onboarded user back to the onboarding. Steps only move forward;
/// what is remembered is kept per user and never applies to another.
class KnownOnboardingProgress : public OnboardingProgress
{
    Q_OBJECT
public:
    static inline const QString kKeyPrefix = QStringLiteral("onboardingStep.");

    KnownOnboardingProgress(OnboardingStateManager& manager, SupabaseManager& supabase,
                            UserDefaults& defaults, QObject* parent = nullptr);

    QString currentStateText() const override;
    bool isDashboardUnlocked() const override;
    QCoro::Task<> refresh() override;

private:
    void managerChanged();
    /// Keeps the manager's step for the signed-in user when it is further than what is known.
    void remember();

    OnboardingStateManager& m_manager;
    SupabaseManager& m_supabase;
    UserDefaults& m_defaults;
};

} // namespace ovra
