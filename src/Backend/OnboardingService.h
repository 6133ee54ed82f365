#pragma once

#include "SessionScope.h"

#include <QCoro/QCoroTask>
#include <QStringList>

namespace ovra {

class Clock;
class SupabaseManager;
class UserDefaults;

/// Stores the user's onboarding answers (one `onboarding_responses` row per question and
/// version, so answering again replaces the answer) and marks onboarding as finished.
class OnboardingService
{
public:
    enum class AnswerType
    {
        single,
        multi,
        skipped
    };

    OnboardingService(SupabaseManager& supabase, UserDefaults& defaults, Clock& clock);

    /// Writes the answer; the option keys are kept as given. Throws OnboardingError when no
    /// user is signed in, SupabaseError when the back end refuses.
    QCoro::Task<> saveResponse(QString questionKey, AnswerType answerType, QStringList answers,
                               int questionVersion);
    /// Sets this machine's per-user finished flag; does nothing while signed out.
    void markOnboardingCompleteLocally();
    /// Stamps `onboarding_completed_at` on the user's row. Throws like saveResponse.
    QCoro::Task<> markOnboardingComplete();
    /// What both finish paths do: the local flag, then the back end's stamp. A failed stamp
    /// is only logged, under the caller's `component`, since onboarding finishes anyway.
    QCoro::Task<> completeOnboarding(QString component);
    /// The signed-in user's session scope, which the onboarding screens keep to.
    SessionScope session() const;

    static QString answerTypeText(AnswerType type);

private:
    SupabaseManager& m_supabase;
    UserDefaults& m_defaults;
    Clock& m_clock;
};

} // namespace ovra
