#pragma once

#include "OnboardingState.h"
#include "SessionScope.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <optional>

namespace ovra {

class Clock;
class SupabaseManager;

/// The signed-in user's onboarding step, kept in the back end's `users` row. It follows the
/// session: a user arriving triggers a refresh, a sign-out resets the step to authCreated. The
/// sign-in gate shows the dashboard once isDashboardUnlocked is true.
class OnboardingStateManager : public QObject
{
    Q_OBJECT
    /// The raw text of the current step ("auth_created", ...).
    Q_PROPERTY(QString currentState READ currentStateText NOTIFY currentStateChanged)
    Q_PROPERTY(bool isDashboardUnlocked READ isDashboardUnlocked NOTIFY currentStateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    /// The description of the last failed advance, empty when none.
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)

public:
    OnboardingStateManager(SupabaseManager& supabase, Clock& clock, QObject* parent = nullptr);

    OnboardingState currentState() const { return m_currentState; }
    QString currentStateText() const { return rawValue(m_currentState); }
    bool isDashboardUnlocked() const
    {
        return m_currentState == OnboardingState::dashboardUnlocked;
    }
    bool isLoading() const { return m_isLoading; }
    std::optional<QString> error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }

    /// Reloads the step from the back end; a failed read keeps the last known step. An answer
    /// arriving after the session ended is dropped.
    QCoro::Task<> refresh();
    /// Moves forward to `target` and writes it; a backwards or repeated target is ignored, and
    /// a write overtaken by a later advance leaves the later step in place (and writes it
    /// again). A failed write ends in error().
    QCoro::Task<> advance(OnboardingState target);

Q_SIGNALS:
    void currentStateChanged();
    void isLoadingChanged();
    void errorChanged();

private:
    QCoro::Task<OnboardingState> fetchOnboardingState(SessionScope scope);
    QCoro::Task<> updateOnboardingStep(OnboardingState target, SessionScope scope);
    void userChanged();
    void setCurrentState(OnboardingState state);
    void setLoading(bool loading);
    void setError(std::optional<QString> error);

    SupabaseManager& m_supabase;
    Clock& m_clock;
    OnboardingState m_currentState = OnboardingState::authCreated;
    /// The user whose step m_currentState is; empty when nobody is signed in.
    QString m_stepUserId;
    bool m_isLoading = false;
    std::optional<QString> m_error;
};

} // namespace ovra
