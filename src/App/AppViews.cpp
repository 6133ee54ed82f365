#include "AppViews.h"

#include "AISettingsViewModel.h"
#include "AccountSectionViewModel.h"
#include "AppContext.h"
#include "Async.h"
#include "AuthGate.h"
#include "AuthViewModel.h"
#include "BackEndStatus.h"
#include "ConsentPrompt.h"
#include "DraftComposerViewModel.h"
#include "EveningReportViewModel.h"
#include "GmailAPIClient.h"
#include "HistoryViewModel.h"
#include "IMAPConnectionViewModel.h"
#include "LocalFeaturePanelViewModel.h"
#include "MainWindowModel.h"
#include "MultiStepOnboardingCoordinator.h"
#include "NoteInputViewModel.h"
#include "NotesViewModel.h"
#include "PreferenceSheets.h"
#include "SecretStoreStatus.h"
#include "SettingsScreenModel.h"
#include "SupabaseAuth.h"
#include "SupabaseClient.h"
#include "SupabaseConfig.h"
#include "SyncHealthViewModel.h"
#include "TodayViewModel.h"
#include "UpcomingViewModel.h"

#include <QHostAddress>

namespace ovra {
namespace {

AccountsViewModel::TrackEvent usageTracker(AnalyticsManager& analytics)
{
    return [&analytics](const QString& event, const QMap<QString, QString>& parameters) {
        if (parameters.isEmpty())
            analytics.track(event);
        else
            analytics.track(event, parameters);
    };
}

AccountsViewModel::WizardFactory imapWizard(AppContext& context)
{
    return [&context](const QUuid& reconnecting) -> QObject* {
        auto* wizard = new IMAPConnectionViewModel(context.imapAccounts, context.imapClient,
                                                   usageTracker(context.analytics),
                                                   &context.imapTrustedCertificates);
        for (const IMAPAccount& account : context.imapAccounts.accounts()) {
            if (account.id == reconnecting)
                wizard->startReconnect(account);
        }
        return wizard;
    };
}

LocalFeaturePanelViewModel* localFeaturePanel(LocalFeaturePanelViewModel::Texts texts,
                                              LocalDatabaseFeature& feature, AIServiceManager& ai)
{
    auto* panel = new LocalFeaturePanelViewModel(std::move(texts), feature);
    panel->setAIFeaturesOn([&ai] { return ai.isEnabled(); });
    QObject::connect(&ai, &AIServiceManager::isEnabledChanged, panel,
                     &LocalFeaturePanelViewModel::changed);
    return panel;
}

// Only the local back end, on this machine, keeps its mails: a back end elsewhere sends them,
// whatever folder the environment names.
QString mailOutboxOf(const QUrl& backEnd)
{
    const QString host = backEnd.host();
    const bool onThisMachine =
        host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
    return onThisMachine ? SupabaseConfig::localMailOutbox() : QString();
}

std::function<bool()> aiAvailable(AppContext& context)
{
    return [&context] { return context.ai.isAvailable(); };
}

} // namespace

AppViews::AppViews(AppContext& context, AuthGate& gate, ConsentPrompt& consent, QObject* parent)
    : QObject(parent), m_context(context), m_gate(gate), m_consent(consent),
      m_secretStore(new SecretStoreStatus(context.supabase, this)),
      m_backEnd(new BackEndStatus(context.supabase, this))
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

QObject* AppViews::secretStore() const
{
    return m_secretStore;
}

QObject* AppViews::backEnd() const
{
    return m_backEnd;
}

// Without a parent the QML engine owns the model and frees it with the screen that held it.
QObject* AppViews::newAuthViewModel() const
{
    return new AuthViewModel(m_context.supabase,
                             mailOutboxOf(m_context.supabase.client().baseUrl()));
}

QObject* AppViews::newMainWindowModel() const
{
    // The window keeps one Today view model across screen switches.
    auto* today = new TodayViewModel(
        m_context.todayEngine, m_context.todayAI, m_context.todayStreak, m_context.itemSummarizer,
        m_context.notificationCenter, m_context.clock, m_context.supabase.session());
    // Another machine's done shows in the header of a window left open: each sync (the
    // background one too) counts it again, which reads the row when the last read is old, and
    // a read that brings another row counts it once more.
    QObject::connect(&m_context.engine, &AttentionEngine::lastComputeDateChanged, today,
                     &TodayViewModel::requestStreakRefresh);
    QObject::connect(&m_context.streakSync, &StreakSyncManager::cloudRowChanged, today,
                     &TodayViewModel::requestStreakRefresh);
    today->setTaskCompleter(SignalSource::appleReminders, &m_context.remindersCompleter);
    today->setTaskCompleter(SignalSource::todoist, &m_context.todoistCompleter);
    // Asked again for each window: a mail program may have been installed meanwhile.
    m_messageLinks.refresh();
    today->setMessageLinkOpener(&m_messageLinks);
    for (const auto& [source, completer] : m_context.taskCompleters())
        today->setTaskCompleter(source, completer);
    today->setNoteInput(new NoteInputViewModel(m_context.reminderService, m_context.reminderParser,
                                               m_context.reminderStore, m_context.clock, today));
    today->setDraftComposerFactory([&context = m_context](const Signal& signal) -> QObject* {
        auto* composer = new DraftComposerViewModel(
            {context.drafting, context.draftCache, context.googleKeychain, context.http,
             GmailAPIClient::configuredBaseUrl(), aiAvailable(context),
             [&context] { return context.supabase.session().current(); }});
        QObject::connect(&context.ai, &AIServiceManager::isEnabledChanged, composer,
                         &DraftComposerViewModel::refreshAIAvailable);
        composer->setItem(signal);
        return composer;
    });
    today->setGoogleLink({[&context = m_context] {
                              return context.googleAuth.state().kind ==
                                     GoogleConnectionState::Kind::connected;
                          },
                          [&context = m_context] { context.persistence.clearGoogleData(); }});
    // The decisions of earlier versions' stores are imported once, before Today first loads.
    m_context.ledgerMigration.runIfNeeded();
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
    AppContext& context = m_context;
    return new MultiStepOnboardingCoordinator(MultiStepOnboardingCoordinator::Services{
        context.accountManagers(), context.onboardingService, context.onboarding,
        context.notificationCenter, context.clock, usageTracker(context.analytics),
        imapWizard(context),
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

QObject* AppViews::newNotesViewModel(const QString& reminderToOpen) const
{
    auto* notes = new NotesViewModel(m_context.reminderStore, m_context.clock, m_context.browser);
    if (!reminderToOpen.isEmpty())
        notes->openNoteOfReminder(reminderToOpen);
    return notes;
}

QObject* AppViews::newEveningReportViewModel() const
{
    AppContext& context = m_context;
    return new EveningReportViewModel(
        {context.ledger, context.summaryCache, context.reflectionCache, context.defaults,
         context.clock, aiAvailable(context),
         [&context](QList<CompletedItem> items) {
             return context.openAI.generateEveningReflection(std::move(items));
         },
         [&context] { return context.supabase.session().current(); }});
}

QObject* AppViews::newUpcomingViewModel() const
{
    return new UpcomingViewModel(m_context.calendars, m_context.clock, m_calendarApp);
}

QObject* AppViews::newSettingsScreenModel() const
{
    AppContext& context = m_context;
    SettingsScreenModel::Parts parts;
    parts.accounts =
        new AccountsViewModel(context.accountManagers(), context.notificationCenter, context.clock,
                              usageTracker(context.analytics), imapWizard(context));
    parts.syncHealth = new SyncHealthViewModel(context.engine, context.clock);
    parts.ai =
        new AISettingsViewModel(context.ai, context.summaryCache, context.defaults, context.clock);
    parts.account = new AccountSectionViewModel(context.supabase);
    parts.localFeatures = {
        localFeaturePanel(LocalFeaturePanelViewModel::messagesTexts(), context.messagesService,
                          context.ai),
        localFeaturePanel(LocalFeaturePanelViewModel::mailTexts(), context.appleMail, context.ai)};
    auto* model = new SettingsScreenModel(parts, context.browser);
    PreferenceSheets{context.notionSettings, context.todoistAuth.settingsManager(),
                     context.notificationCenter}
        .addTo(*model);
    return model;
}

} // namespace ovra
