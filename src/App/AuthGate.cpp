#include "AuthGate.h"

#include "Log.h"
#include "OnboardingProgress.h"
#include "SupabaseManager.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QTimer>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("AuthGatedView");

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

AuthGate::AuthGate(SupabaseManager& supabase, OnboardingProgress& onboarding,
                   std::chrono::milliseconds sessionWait, QObject* parent)
    : QObject(parent), m_supabase(supabase), m_onboarding(onboarding), m_sessionWait(sessionWait),
      m_wasAuthenticated(supabase.isAuthenticated())
{
    connect(&m_supabase, &SupabaseManager::isAuthenticatedChanged, this,
            &AuthGate::authenticationChanged);
    connect(&m_onboarding, &OnboardingProgress::changed, this, &AuthGate::evaluate);
    evaluate();
}

AuthGate::Route AuthGate::routeFor(bool isCheckingSession, bool isRefreshingOnboarding,
                                   bool isAuthenticated, bool isDashboardUnlocked)
{
    if (isCheckingSession || isRefreshingOnboarding)
        return Route::Loading;
    if (!isAuthenticated)
        return Route::SignIn;
    if (!isDashboardUnlocked)
        return Route::Onboarding;
    return Route::Dashboard;
}

QString AuthGate::routeName() const
{
    switch (m_route) {
    case Route::Loading:
        return QStringLiteral("loading");
    case Route::SignIn:
        return QStringLiteral("signIn");
    case Route::Onboarding:
        return QStringLiteral("onboarding");
    case Route::Dashboard:
        return QStringLiteral("dashboard");
    }
    return {};
}

void AuthGate::start()
{
    checkSession();
}

QCoro::Task<> AuthGate::checkSession()
{
    QPointer self(this);
    log::info(kComponent, QStringLiteral("Starting session check..."));
    QTimer wait;
    wait.setSingleShot(true);
    wait.start(m_sessionWait);
    co_await wait;
    if (!self)
        co_return;
    // The stored session may still be being read (the keyring's unlock prompt is open): a
    // sign-in card now would look signed out and invite a second sign-in.
    if (!m_supabase.initialSessionHandled()) {
        co_await qCoro(&m_supabase, &SupabaseManager::initialSessionHandledChanged);
        if (!self)
            co_return;
    }
    m_isCheckingSession = false;
    log::info(kComponent, QStringLiteral("Session check complete. isAuthenticated: ") +
                              boolText(m_supabase.isAuthenticated()));
    // No suspension between here and the refresh's start: the loading view stays up.
    if (m_supabase.isAuthenticated())
        co_await refreshOnboardingState();
    else
        evaluate();
}

QCoro::Task<> AuthGate::refreshOnboardingState()
{
    QPointer self(this);
    m_isRefreshingOnboarding = true;
    evaluate();
    co_await m_onboarding.refresh();
    if (!self)
        co_return;
    // Of two overlapping refreshes the first to end ends the loading view.
    m_isRefreshingOnboarding = false;
    evaluate();
}

void AuthGate::authenticationChanged()
{
    const bool now = m_supabase.isAuthenticated();
    if (now == m_wasAuthenticated)
        return;
    log::info(kComponent, QStringLiteral("isAuthenticated changed: %1 \u2192 %2")
                              .arg(boolText(m_wasAuthenticated), boolText(now)));
    m_wasAuthenticated = now;
    if (now)
        refreshOnboardingState();
    else
        evaluate();
}

void AuthGate::evaluate()
{
    // The flag's observers connected before this gate may turn the event loop (a keychain read)
    // before its own slot runs. A change seen here first is taken here: a sign-in goes through
    // its refresh's loading view once, instead of the dashboard now and again after the refresh.
    if (m_supabase.isAuthenticated() != m_wasAuthenticated) {
        authenticationChanged();
        return;
    }
    log::info(kComponent,
              QStringLiteral("Rendering: isCheckingSession=%1, isAuthenticated=%2, "
                             "onboardingState=%3")
                  .arg(boolText(m_isCheckingSession), boolText(m_supabase.isAuthenticated()),
                       m_onboarding.currentStateText()));
    const Route route = routeFor(m_isCheckingSession, m_isRefreshingOnboarding,
                                 m_supabase.isAuthenticated(), m_onboarding.isDashboardUnlocked());
    if (route == m_route)
        return;
    m_route = route;
    Q_EMIT routeChanged();
}

} // namespace ovra
