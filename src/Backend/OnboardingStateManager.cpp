#include "OnboardingStateManager.h"

#include "Async.h"
#include "Clock.h"
#include "ErrorText.h"
#include "Json.h"
#include "Log.h"
#include "OnboardingStateError.h"
#include "SupabaseClient.h"
#include "SupabaseManager.h"

#include <QPointer>
#include <QTimer>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("OnboardingStateManager");
const QString kUsers = QStringLiteral("users");
const QString kStep = QStringLiteral("onboarding_step");

} // namespace

OnboardingStateManager::OnboardingStateManager(SupabaseManager& supabase, Clock& clock,
                                               QObject* parent)
    : QObject(parent), m_supabase(supabase), m_clock(clock)
{
    // Queued, so even the user present at construction arrives a moment later, once whoever
    // built the manager has connected to it.
    connect(&m_supabase, &SupabaseManager::currentUserChanged, this,
            &OnboardingStateManager::userChanged, Qt::QueuedConnection);
    QTimer::singleShot(0, this, &OnboardingStateManager::userChanged);
}

void OnboardingStateManager::userChanged()
{
    // A different user starts from the first step, so a failed refresh never leaves them on
    // the step of whoever was signed in before.
    const QString user = m_supabase.currentUserId();
    if (user != m_stepUserId) {
        m_stepUserId = user;
        // Work of the previous user's session drops its results, loading flag included.
        setLoading(false);
        setError(std::nullopt);
        setCurrentState(OnboardingState::authCreated);
    }
    if (!user.isEmpty())
        async::spawn(this, refresh(), QStringLiteral("onboarding refresh"));
}

QCoro::Task<> OnboardingStateManager::refresh()
{
    const SessionScope scope = m_supabase.session().current();
    if (!scope.isActive()) {
        setCurrentState(OnboardingState::authCreated);
        co_return;
    }
    QPointer<OnboardingStateManager> self(this);
    // An answer for a session that ended belongs to nobody; whoever came next refreshes.
    const auto over = [&] { return !self || !scope.isActive(); };
    setLoading(true);
    try {
        const OnboardingState state = co_await fetchOnboardingState(scope);
        if (over())
            co_return;
        setCurrentState(state);
        log::info(kComponent, QStringLiteral("Refreshed state: ") + rawValue(state));
    } catch (const std::exception& e) {
        if (over())
            co_return;
        log::info(kComponent, QStringLiteral("Refresh error: ") + loggableError(e));
    }
    setLoading(false);
}

QCoro::Task<> OnboardingStateManager::advance(OnboardingState target)
{
    if (!(m_currentState < target)) {
        log::info(kComponent, QStringLiteral("Cannot go backwards: ") + caseName(m_currentState) +
                                  QStringLiteral(" \u2192 ") + caseName(target));
        co_return;
    }
    const SessionScope scope = m_supabase.session().current();
    QPointer<OnboardingStateManager> self(this);
    // Signed out from the start, the write fails as such; a session that ends on the way
    // drops the answer.
    const bool bound = scope.isActive();
    const auto over = [&] { return !self || (bound && !scope.isActive()); };
    setLoading(true);
    setError(std::nullopt);
    try {
        co_await updateOnboardingStep(target, scope);
        if (over())
            co_return;
        if (m_currentState < target) {
            setCurrentState(target);
            log::info(kComponent, QStringLiteral("Advanced to: ") + rawValue(target));
        } else if (target < m_currentState) {
            // A later advance finished first; the back end may have applied this older write
            // after it, so the newer step is written again.
            log::info(kComponent, QStringLiteral("Overtaken: ") + rawValue(target));
            co_await updateOnboardingStep(m_currentState, scope);
            if (over())
                co_return;
        }
    } catch (const std::exception& e) {
        if (over())
            co_return;
        setError(errorDescription(e));
        log::info(kComponent, QStringLiteral("Advance error: ") + loggableError(e));
    }
    setLoading(false);
}

QCoro::Task<OnboardingState> OnboardingStateManager::fetchOnboardingState(SessionScope scope)
{
    const QJsonArray rows = co_await m_supabase.client()
                                .from(kUsers)
                                .select(kStep)
                                .eq(QStringLiteral("id"), scope.userId())
                                .execute();
    if (rows.isEmpty())
        co_return OnboardingState::authCreated;
    const auto step = json::optionalString(rows.first().toObject(), kStep);
    if (!step)
        co_return OnboardingState::authCreated;
    co_return onboardingStateFromRaw(*step).value_or(OnboardingState::authCreated);
}

QCoro::Task<> OnboardingStateManager::updateOnboardingStep(OnboardingState target,
                                                           SessionScope scope)
{
    if (!scope.isActive())
        throw OnboardingStateError::notAuthenticated();
    QJsonObject update{{kStep, rawValue(target)}};
    if (target == OnboardingState::dashboardUnlocked)
        update.insert(QStringLiteral("onboarding_completed_at"), json::toIso8601(m_clock.now()));
    co_await m_supabase.client()
        .from(kUsers)
        .update(update)
        .eq(QStringLiteral("id"), scope.userId())
        .execute();
}

void OnboardingStateManager::setCurrentState(OnboardingState state)
{
    if (m_currentState == state)
        return;
    m_currentState = state;
    Q_EMIT currentStateChanged();
}

void OnboardingStateManager::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void OnboardingStateManager::setError(std::optional<QString> error)
{
    if (m_error == error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

} // namespace ovra
