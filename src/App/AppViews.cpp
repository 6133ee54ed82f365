#include "AppViews.h"

#include "AppContext.h"
#include "Async.h"
#include "AuthGate.h"
#include "AuthViewModel.h"
#include "ConsentPrompt.h"
#include "HistoryViewModel.h"
#include "IMAPConnectionViewModel.h"
#include "MainWindowModel.h"
#include "MultiStepOnboardingCoordinator.h"
#include "SupabaseAuth.h"
#include "SupabaseClient.h"
#include "TodayViewModel.h"
#include "UpcomingViewModel.h"

namespace ovra {

AppViews::AppViews(AppContext& context, AuthGate& gate, ConsentPrompt& consent, QObject* parent)
    : QObject(parent), m_context(context), m_gate(gate), m_consent(consent)
{}

QObject* AppViews::gate() const
{
    return &m_gate;
}

QObject* AppViews::consent() const
{
    return &m_consent;
}

QObject* AppViews::updateManager() const
{
    return &m_context.updateManager;
}

QObject* AppViews::updater() const
{
    return &m_context.updater;
}

// Without a parent the QML engine owns the model and frees it with the screen that held it.
QObject* AppViews::newAuthViewModel() const
{
    return new AuthViewModel(m_context.supabase);
}

QObject* AppViews::newMainWindowModel() const
{
    // The window keeps one Today view model across screen switches.
    auto* today =
        new TodayViewModel(m_context.todayEngine, m_context.todayAI, m_context.todayStreak,
                           m_context.itemSummarizer, m_context.notificationCenter, m_context.clock);
    today->setTaskCompleter(SignalSource::appleReminders, &m_context.remindersCompleter);
    today->setTaskCompleter(SignalSource::todoist, &m_context.todoistCompleter);
    for (const auto& [source, completer] : m_context.taskCompleters())
        today->setTaskCompleter(source, completer);
    MainWindowModel::TodayStartup startup{[today] { return today->load(); },
                                          [today] { return today->syncAndLoad(); },
                                          [today] { return today->itemCount() == 0; }, today};
    auto* model =
        new MainWindowModel(m_context.engine, m_context.notificationCenter, m_context.defaults,
                            m_context.clock, m_context.systemEvents, std::move(startup), {});
    model->setGoogleAccounts(&m_context.googleAccounts);
    today->setParent(model);
    return model;
}

QObject* AppViews::newOnboardingCoordinator() const
{
    const auto track = [](const QString& event, const QMap<QString, QString>& parameters) {
        if (parameters.isEmpty())
            AnalyticsManager::track(event);
        else
            AnalyticsManager::track(event, parameters);
    };
    AppContext& context = m_context;
    return new MultiStepOnboardingCoordinator(MultiStepOnboardingCoordinator::Services{
        context.accountManagers(), context.onboardingService, context.onboarding,
        context.notificationCenter, context.clock, track,
        [&context, track]() -> QObject* {
            return new IMAPConnectionViewModel(context.imapAccounts, context.imapClient, track,
                                               &context.imapTrustedCertificates);
        },
        // The gate shows the sign-in screen once the session has ended.
        [&context] {
            async::spawn(&context.supabase, context.supabase.client().auth().signOut(),
                         QStringLiteral("sign out"));
        }});
}

QObject* AppViews::newHistoryViewModel() const
{
    return new HistoryViewModel(m_context.ledger, m_context.defaults, m_context.clock,
                                m_context.browser);
}

QObject* AppViews::newUpcomingViewModel() const
{
    return new UpcomingViewModel(m_context.calendars, m_context.clock, m_calendarApp);
}

} // namespace ovra
