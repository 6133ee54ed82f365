#include "AppShell.h"

#include "AppContext.h"
#include "KnownOnboardingProgress.h"
#include "Log.h"
#include "QmlTypes.h"

#include <QQmlEngine>
#include <QWindow>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("AppShell");

} // namespace

AppShell::AppShell(AppContext& context)
    : m_context(context), m_onboarding(std::make_unique<KnownOnboardingProgress>(
                              context.onboarding, context.supabase, context.defaults)),
      m_gate(std::make_unique<AuthGate>(context.supabase, *m_onboarding)),
      m_delegate(context.analytics, context.userNotifications, context.eveningReport,
                 context.engine, context.supabase, context.callbacks),
      m_views(context, *m_gate, m_consent)
{
    m_consent.install(context.eventStore);
    m_consent.install(context.contactStore);
    m_delegate.setReminderService(&context.reminderService);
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
    QObject::connect(&m_context.callbacks, &CallbackRouter::activationRequested, &m_engine,
                     [this] { activate(); });
    return true;
}

void AppShell::activate()
{
    if (auto* window = qobject_cast<QWindow*>(m_engine.rootObjects().value(0))) {
        window->show();
        window->raise();
        window->requestActivate();
    }
}

} // namespace ovra
