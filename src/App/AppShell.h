#pragma once

#include "AppDelegate.h"
#include "AppViews.h"
#include "AuthGate.h"
#include "ConsentPrompt.h"

#include <QQmlApplicationEngine>
#include <memory>

namespace ovra {

class AppContext;
class OnboardingProgress;

/// The running application over a built AppContext: the launch sequence, the sign-in gate,
/// the consent prompt of the calendar and contact stores and the one window.
class AppShell
{
public:
    explicit AppShell(AppContext& context);
    ~AppShell();

    /// Runs the launch sequence and shows the window; false when the window could not load.
    bool start();

    /// Brings the window to the front (a callback or a second launch asked for it).
    void activate();

    QQmlApplicationEngine& engine() { return m_engine; }
    AuthGate& gate() { return *m_gate; }
    AppDelegate& delegate() { return m_delegate; }

    AppViews& views() { return m_views; }

private:
    AppContext& m_context;
    std::unique_ptr<OnboardingProgress> m_onboarding;
    std::unique_ptr<AuthGate> m_gate;
    AppDelegate m_delegate;
    ConsentPrompt m_consent;
    AppViews m_views;
    QQmlApplicationEngine m_engine;
};

} // namespace ovra
