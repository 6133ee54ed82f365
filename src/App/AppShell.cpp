#include "AppShell.h"

#include "AppContext.h"
#include "Log.h"
#include "OnboardingProgress.h"
#include "QmlTypes.h"

#include <QQmlEngine>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("AppShell");

// Until the back end's onboarding state is wired in, every signed-in user is at the first step.
class FirstStepOnboarding : public OnboardingProgress
{
public:
    QString currentStateText() const override { return QStringLiteral("auth_created"); }
    bool isDashboardUnlocked() const override { return false; }
    QCoro::Task<> refresh() override { co_return; }
};

} // namespace

AppShell::AppShell(AppContext& context)
    : m_context(context), m_onboarding(std::make_unique<FirstStepOnboarding>()),
      m_gate(std::make_unique<AuthGate>(context.supabase, *m_onboarding)),
      m_delegate(context.userNotifications, context.eveningReport, context.engine, context.supabase,
                 context.notificationCenter),
      m_views(context, *m_gate, m_consent)
{
    m_consent.install(context.eventStore);
    registerQmlTypes(m_engine);
    m_engine.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(&m_views)}});
}

AppShell::~AppShell() = default;

bool AppShell::start()
{
    m_delegate.applicationDidFinishLaunching();
    m_engine.load(QUrl(QStringLiteral("qrc:/Ovra/Main.qml")));
    if (m_engine.rootObjects().isEmpty()) {
        log::error(kComponent, QStringLiteral("The window could not be loaded"));
        return false;
    }
    m_gate->start();
    return true;
}

} // namespace ovra
