#pragma once

#include "AIKeychain.h"
#include "AIServiceManager.h"
#include "AccountManager.h"
#include "AccountsViewModel.h"
#include "AnalyticsManager.h"
#include "AppleCalendarManager.h"
#include "AppleMailManager.h"
#include "AppleMailSource.h"
#include "AppleRemindersManager.h"
#include "AttentionEngine.h"
#include "AttentionTodayEngine.h"
#include "CallbackRouter.h"
#include "ConnectedAccountsSync.h"
#include "ConnectionAccountsProvider.h"
#include "ContactResolver.h"
#include "ContactStore.h"
#include "DecisionLedger.h"
#include "DraftCache.h"
#include "DraftingService.h"
#include "EndedSessions.h"
#include "EveningReportScheduler.h"
#include "EventStore.h"
#include "FeedbackTracker.h"
#include "FilterPipeline.h"
#include "GoogleAccountsProvider.h"
#include "GoogleAuthConfig.h"
#include "GoogleAuthManager.h"
#include "GoogleKeychainManager.h"
#include "GoogleTokenClient.h"
#include "HttpClient.h"
#include "IMAPAccountManager.h"
#include "IMAPAccountsProvider.h"
#include "IMAPAccountsSync.h"
#include "IMAPClient.h"
#include "IMAPKeychainManager.h"
#include "IMAPTrustedCertificates.h"
#include "IntentClassifier.h"
#include "ItemSummarizer.h"
#include "KeychainManager.h"
#include "LedgerMigration.h"
#include "LinearAuthManager.h"
#include "LocalAccountsProvider.h"
#include "LocalDataOwner.h"
#include "MessagesIndex.h"
#include "MessagesService.h"
#include "MessagesSource.h"
#include "NotificationCenter.h"
#include "NotificationRouter.h"
#include "NotionWorkspaceSettingsManager.h"
#include "OnboardingService.h"
#include "OnboardingStateManager.h"
#include "OpenAIService.h"
#include "PersistenceController.h"
#include "ReconciledStreakSource.h"
#include "ReflectionCache.h"
#include "ReminderNotificationService.h"
#include "ReminderParser.h"
#include "ReminderService.h"
#include "ReminderStore.h"
#include "RemindersTaskCompleter.h"
#include "SenderGraph.h"
#include "ServiceInstance.h"
#include "ServiceTodayAI.h"
#include "SignalScorer.h"
#include "SlackAccountsProvider.h"
#include "SlackAuthManager.h"
#include "SlackKeychainManager.h"
#include "SourceRegistry.h"
#include "StreakSyncManager.h"
#include "StreakSyncRecorder.h"
#include "SummaryCache.h"
#include "SupabaseKeychainStorage.h"
#include "SupabaseManager.h"
#include "TickTickAuthManager.h"
#include "TodoistAuthManager.h"
#include "TodoistTaskCompleter.h"
#include "TokenEncryption.h"
#include "UpdateManager.h"
#include "Updater.h"
#include "UrlOpener.h"
#include "UserDataFolder.h"
#include "UserDefaults.h"
#include "UserLocalConnections.h"
#include "UserNotificationCenter.h"

#include <QNetworkAccessManager>
#include <QUrl>

namespace ovra {

class Clock;
class Keychain;
class NotificationPresenter;
class SystemEvents;

/// The application's object graph, built once in dependency order: every service is handed
/// its collaborators here, and none reaches another through a global. Two lifetimes: what
/// lives as long as the app, and the per-user work bound to the current session scope. main()
/// builds it over the desktop's services; tests and the self-test build it over fakes and a
/// temporary data folder.
class AppContext
{
public:
    /// What differs between the running app and a test: the secret store, the desktop
    /// notification service and session events, the back end and the folders of this
    /// machine's calendars.
    struct Seams
    {
        Keychain& keychain;
        NotificationPresenter& notificationPresenter;
        SystemEvents& systemEvents;
        QUrl backendUrl;
        QString backendAnonKey;
        QStringList calendarRoots;
    };

    explicit AppContext(Seams seams);
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    // ---- Lives as long as the app ---------------------------------------------------------
    // Paths, keychain, network, the local stores, the engine, the router: nothing here holds
    // work or data of one user past sign-out. What the user made (decisions, notes, reminders,
    // summaries, the brief, the intent cache) lives in their folder, closed at sign-out
    // (`userData`); what they connected, and the caches drawn from it, is wiped at sign-out.

    Clock& clock;
    /// The machine's settings; what belongs to one user lives in `userDefaults`.
    UserDefaults& defaults;
    /// The signed-in user's settings-style stores (notes, reminders, summaries), in their
    /// folder; empty and in memory while nobody is signed in.
    UserDefaults userDefaults;
    /// Whose accounts and caches are on this machine, so an unfinished wipe is finished first.
    LocalDataOwner localDataOwner;
    /// The sessions signed out here whose stored copy the secret store may still hold.
    EndedSessions endedSessions;
    /// The in-process named events the services post and the view models follow.
    NotificationCenter notificationCenter;
    Keychain& keychain;
    SystemEvents& systemEvents;

    QNetworkAccessManager network;
    HttpClient http;
    AnalyticsManager analytics;
    /// Browser sign-in flows come back here, to the host each service's descriptor names.
    CallbackRouter callbacks;
    UserNotificationCenter userNotifications;
    /// Reminders left pending by a run that ended with its user signed in wait in that user's
    /// folder. They are taken out right after the centre is built: a keychain read further down
    /// may turn the event loop, and the centre's timer would show them to whoever is at the
    /// machine and drop their requests.
    struct RemindersAside
    {
        RemindersAside(UserNotificationCenter& notifications, const LocalDataOwner& owner);
    } remindersAside;
    /// The notification centre's one delegate for the app's life.
    NotificationRouter notificationRouter;
    EventStore eventStore;

    /// The machine's store: connected accounts and cached items.
    PersistenceController persistence;
    /// The signed-in user's decisions, in their folder.
    PersistenceController userStore;
    DecisionLedger ledger;
    LedgerMigration ledgerMigration;

    SupabaseKeychainStorage sessionStorage;
    SupabaseManager supabase;
    /// Seals the tokens and passwords that the cloud copies send to the back end.
    TokenEncryption tokenEncryption;

    SenderGraph senderGraph;
    FeedbackTracker feedbackTracker;
    FilterPipeline filterPipeline;
    AIKeychain aiKeychain;
    IntentClassifier intentClassifier;
    SignalScorer scorer;
    SourceRegistry sources;
    AttentionEngine engine;

    SummaryCache summaryCache;
    OpenAIService openAI;
    AIServiceManager ai;
    EveningReportScheduler eveningReport;

    /// Notes and reminders; the service puts a user's pending reminders back once their folder
    /// is open (and the notification permission asked), sparing the requests that the
    /// notification centre delivers late by itself.
    ReminderStore reminderStore;
    ReminderParser reminderParser;
    ReminderNotificationService reminderNotifications;
    ReminderService reminderService;
    /// Opens the signed-in user's folder at the start of their session and closes it at its end.
    UserDataFolder userData;

    /// Reply drafting and the evening report: the drafts cached per item and the last
    /// reflection hold the user's mail text, so both are wiped at sign-out.
    DraftCache draftCache;
    ReflectionCache reflectionCache;
    DraftingService drafting;

    IMAPTrustedCertificates imapTrustedCertificates;
    IMAPClient imapClient;
    IMAPKeychainManager imapKeychain;
    IMAPAccountsSync imapCloudSync;
    IMAPAccountManager imapAccounts;

    GoogleAuthConfig googleConfig;
    GoogleTokenClient googleTokens;
    GoogleKeychainManager googleKeychain;
    /// The single-user token set of earlier versions.
    KeychainManager googleSingleUser;
    AccountManager googleAccounts;

    AppleCalendarManager calendars;
    AppleRemindersManager reminders;
    /// Gives back to a user who signs in again the calendars and reminders the wipe of their
    /// data disconnected.
    UserLocalConnections localConnections;
    /// Names for the senders of the local mail and message databases.
    ContactStore contactStore;
    ContactResolver contactResolver;
    /// The local Mail and Messages databases the user pointed Ovra at, and their sources.
    AppleMailManager appleMail;
    std::shared_ptr<AppleMailSource> appleMailSource;
    MessagesIndex messagesIndex;
    MessagesService messagesService;
    std::shared_ptr<MessagesSource> messagesSource;

    /// The connected Slack workspaces and their tokens.
    SlackKeychainManager slackKeychain;

    // ---- Lives as long as a session ------------------------------------------------------
    // Per-user work: each captures the session scope (`supabase.session()`) when it starts and
    // drops its results once that scope has ended. Sign-out ends the scope, then wipes the
    // user's local data (SupabaseManager::handleSignOut); nothing of the ended session writes.

    /// The signed-in user's onboarding step.
    OnboardingStateManager onboarding;
    /// The cloud copy of the Google accounts and Slack workspaces: pushed when connected,
    /// restored and followed after sign-in, wiped with every other provider's local data at
    /// sign-out.
    ConnectedAccountsSync accountsSync;
    /// Google connects, bound to the session they began in.
    GoogleAuthManager googleAuth;
    /// Opens the providers' sign-in pages.
    UrlOpener browser;
    /// Todoist, Linear and TickTick connects and connection rows, bound to the session; the
    /// services built from their descriptors (Microsoft, Notion) live in m_services.
    TodoistAuthManager todoistAuth;
    LinearAuthManager linearAuth;
    TickTickAuthManager tickTickAuth;
    /// Slack connects and removals; its workspaces live in `slackKeychain`.
    SlackAuthManager slackAuth;
    /// The Notion workspaces' filter switches, for their preference sheets.
    NotionWorkspaceSettingsManager notionSettings;
    OnboardingService onboardingService;
    /// The user's cloud streak.
    StreakSyncManager streakSync;

    // ---- Lives as long as the app, over the session's services ---------------------------

    /// Reads the update feed (when one is configured) for the application's version.
    Updater updater;
    UpdateManager updateManager;

    /// What the accounts list reaches of the providers built so far.
    IMAPAccountsProvider imapAccountsProvider;
    GoogleAccountsProvider googleAccountsProvider;
    ConnectionAccountsProvider todoistAccountsProvider;
    ConnectionAccountsProvider linearAccountsProvider;
    ConnectionAccountsProvider tickTickAccountsProvider;
    SlackAccountsProvider slackAccountsProvider;
    LocalAccountsProvider calendarAccounts;
    LocalAccountsProvider reminderAccounts;
    AccountManagers accountManagers();
    /// The completers of the services built from their descriptors, by the sources they serve.
    QList<QPair<SignalSource, TaskCompleter*>> taskCompleters() const;
    /// What the Today screen works with.
    ItemSummarizer itemSummarizer;
    AttentionTodayEngine todayEngine;
    ServiceTodayAI todayAI;
    ReconciledStreakSource todayStreak;
    RemindersTaskCompleter remindersCompleter;
    TodoistTaskCompleter todoistCompleter;

private:
    /// A service built from its descriptor, and the account-manager slot it fills.
    struct BuiltService
    {
        AccountProviderManager* AccountManagers::*slot;
        ServiceInstance instance;
    };
    /// Builds each service its descriptor can build (once per slot) and routes the callback
    /// hosts the descriptors name to them.
    void buildServices();
    /// Opens a browser connect's sign-in page; one no browser took is offered to the screens
    /// to open by hand, and the connect goes on waiting.
    bool openSignInPage(const QUrl& url);

    std::vector<BuiltService> m_services;

    /// What the other providers do for the cloud copy at sign-out and after sign-in.
    ConnectedAccountsSync::ProviderSteps providerSteps();
    /// Makes the user's reminder notifications that an earlier run left on the desktop this
    /// run's, and shows again those of pending reminders known to be off it; those of reminders
    /// no longer pending leave it.
    void takeOverShownReminders();

    QMetaObject::Connection m_sessionBegan;
    QMetaObject::Connection m_sessionEnded;
};

} // namespace ovra
