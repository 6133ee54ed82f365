#pragma once

#include <QObject>
#include <chrono>

namespace ovra {

class OnboardingProgress;
class SupabaseManager;

/// Decides which screen fills the window: a loading view while the stored session may still
/// arrive or the onboarding step is being read, the sign-in screen, the onboarding or the
/// dashboard.
class AuthGate : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Route route READ route NOTIFY routeChanged)
    /// "loading", "signIn", "onboarding" or "dashboard", for the window.
    Q_PROPERTY(QString routeName READ routeName NOTIFY routeChanged)

public:
    enum class Route
    {
        Loading,
        SignIn,
        Onboarding,
        Dashboard
    };
    Q_ENUM(Route)

    /// The wait at launch that lets a session stored by an earlier run arrive.
    static constexpr std::chrono::milliseconds kSessionWait{500};

    AuthGate(SupabaseManager& supabase, OnboardingProgress& onboarding,
             std::chrono::milliseconds sessionWait = kSessionWait, QObject* parent = nullptr);

    /// Starts the session check; the window calls it when it comes on screen.
    void start();
    Route route() const { return m_route; }
    QString routeName() const;

    /// The route for the given state, tested in this order.
    static Route routeFor(bool isCheckingSession, bool isRefreshingOnboarding, bool isAuthenticated,
                          bool isDashboardUnlocked);

Q_SIGNALS:
    void routeChanged();

private:
    QCoro::Task<> checkSession();
    QCoro::Task<> refreshOnboardingState();
    void authenticationChanged();
    void evaluate();

    SupabaseManager& m_supabase;
    OnboardingProgress& m_onboarding;
    std::chrono::milliseconds m_sessionWait;
    bool m_isCheckingSession = true;
    bool m_isRefreshingOnboarding = false;
    bool m_wasAuthenticated = false;
    Route m_route = Route::Loading;
};

} // namespace ovra
