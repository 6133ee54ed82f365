#include "AppContext.h"

#include "AppPaths.h"
#include "Async.h"
#include "CalendarAPIClient.h"
#include "Clock.h"
#include "ContactsAccess.h"
#include "GoogleCalendarEngineSources.h"
#include "IMAPEngineSources.h"
#include "Keychain.h"
#include "LinearAPIClient.h"
#include "LinearEngineSources.h"
#include "LocalAppleEngineSources.h"
#include "NotificationCenter.h"
#include "ServiceRegistry.h"
#include "SignInPage.h"
#include "SlackAPIClient.h"
#include "SlackEngineSources.h"
#include "SupabaseAuth.h"
#include "SupabaseClient.h"
#include "SystemEvents.h"
#include "TickTickAPIClient.h"
#include "TickTickEngineSources.h"
#include "TodoistAPIClient.h"
#include "TodoistEngineSources.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QThreadPool>
#include <algorithm>

namespace ovra {
namespace {

QString backupFolder()
{
    const QString documents = AppPaths::documentsDir();
    return documents.isEmpty() ? QDir::tempPath() : documents;
}

} // namespace

AppContext::AppContext(Seams seams)
    : clock(Clock::system()), defaults(UserDefaults::standard()),
      userDefaults(QStringLiteral(":memory:")), localDataOwner(defaults), endedSessions(defaults),
      keychain(seams.keychain), systemEvents(seams.systemEvents), http(&network),
      analytics(http, AnalyticsManager::configuredEndpoint()),
      userNotifications(clock, seams.notificationPresenter,
                        AppPaths::dataFile(QStringLiteral("notifications.json"))),
      remindersAside(userNotifications, localDataOwner),
      notificationRouter(userNotifications, notificationCenter),
      eventStore(defaults, clock, seams.calendarRoots),
      persistence(AppPaths::dataFile(QStringLiteral("Ovra.sqlite"))),
      userStore(QStringLiteral(":memory:")), ledger(userStore, clock),
      ledgerMigration(ledger, defaults, clock, backupFolder()), sessionStorage(keychain),
      supabase(seams.backendUrl, seams.backendAnonKey, sessionStorage, http, clock),
      tokenEncryption(TokenEncryption::Parameters::fromConfig()),
      senderGraph(AppPaths::dataFile(QStringLiteral("sender_graph.json")), clock),
      feedbackTracker(senderGraph, AppPaths::dataFile(QStringLiteral("feedback_events.json")),
                      clock),
      filterPipeline(clock), aiKeychain(keychain),
      intentClassifier(
          http, defaults, clock, [this] { return aiKeychain.effectiveAPIKey(); }, QString()),
      scorer(senderGraph, intentClassifier, clock),
      engine(ledger, filterPipeline, scorer, feedbackTracker, senderGraph, sources, defaults,
             clock),
      summaryCache(userDefaults, clock),
      openAI(http, aiKeychain, clock,
             [this] { return OpenAIService::configuredEndpoint(supabase.client().auth()); }),
      ai(openAI, summaryCache, aiKeychain, defaults, supabase.session()),
      eveningReport(userNotifications, defaults), reminderStore(userDefaults, clock),
      reminderParser(clock), reminderNotifications(userNotifications, reminderStore, clock),
      reminderService(reminderParser, reminderStore, reminderNotifications, ledger, clock),
      userData({userDefaults, userStore, ledger, reminderStore, summaryCache, intentClassifier,
                userNotifications, defaults, persistence.path(),
                AppPaths::dataFile(QStringLiteral("intent_cache.json"))}),
      draftCache(defaults, clock), reflectionCache(defaults),
      drafting(
          http, aiKeychain, [this] { return ai.isEnabled(); }, ChatClient::providerChatUrl()),
      imapTrustedCertificates(defaults), imapClient({}, &imapTrustedCertificates),
      imapKeychain(keychain), imapCloudSync(supabase, tokenEncryption, imapKeychain),
      imapAccounts(persistence, imapKeychain, imapClient, imapCloudSync, notificationCenter,
                   defaults),
      googleTokens(http, googleConfig, clock), googleKeychain(keychain, googleTokens),
      googleSingleUser(keychain),
      googleAccounts(persistence, googleKeychain, notificationCenter, defaults, clock),
      calendars(eventStore, defaults, clock, notificationCenter),
      reminders(eventStore, defaults, clock, notificationCenter),
      localConnections(userDefaults, {{QStringLiteral("calendars"), &calendars},
                                      {QStringLiteral("reminders"), &reminders}}),
      contactStore(defaults, ContactStore::defaultFolder()), contactResolver(contactStore),
      appleMail(defaults, clock,
                [this](const QString& address) { return contactResolver.displayName(address); }),
      appleMailSource(std::make_shared<AppleMailSource>(appleMail)),
      messagesIndex(defaults, keychain, clock),
      messagesService(
          messagesIndex, defaults, clock,
          [this](const QString& handle) { return contactResolver.displayName(handle); }),
      messagesSource(std::make_shared<MessagesSource>(messagesService)), slackKeychain(keychain),
      onboarding(supabase, clock), accountsSync(supabase, tokenEncryption, googleAccounts,
                                                &slackKeychain, defaults, clock, providerSteps()),
      googleAuth(
          googleConfig, googleTokens, googleSingleUser, googleAccounts, notificationCenter, clock,
          [](const QUrl& url) { return QDesktopServices::openUrl(url); },
          [this](GoogleAccount account, OAuthTokens tokens) {
              return accountsSync.pushGoogleAccount(std::move(account), std::move(tokens));
          },
          [this](QString providerUserId) {
              return accountsSync.removeGoogleAccount(std::move(providerUserId));
          },
          &supabase.session()),
      todoistAuth(
          supabase, http, defaults, notificationCenter, clock,
          [this](const QUrl& url) { return openSignInPage(url); },
          TodoistAPIClient::configuredBaseUrl()),
      linearAuth(
          supabase, http, defaults, notificationCenter, clock,
          [this](const QUrl& url) { return openSignInPage(url); },
          LinearAPIClient::configuredBaseUrl()),
      tickTickAuth(
          supabase, http, defaults, notificationCenter, clock,
          [this](const QUrl& url) { return openSignInPage(url); },
          TickTickAPIClient::configuredBaseUrl()),
      slackAuth(
          slackKeychain, accountsSync, supabase, http, defaults, notificationCenter, clock,
          [this](const QUrl& url) { return openSignInPage(url); },
          SlackAPIClient::configuredBaseUrl()),
      notionSettings(defaults), onboardingService(supabase, defaults, clock),
      streakSync(supabase, ledger, clock, userDefaults),
      updater(http, Updater::configuredFeed(), QCoreApplication::applicationVersion()),
      updateManager(updater, browser), imapAccountsProvider(imapAccounts),
      googleAccountsProvider(googleAccounts, googleAuth), todoistAccountsProvider(todoistAuth),
      linearAccountsProvider(linearAuth), tickTickAccountsProvider(tickTickAuth),
      slackAccountsProvider(slackAuth), calendarAccounts(calendars), reminderAccounts(reminders),
      itemSummarizer(clock), todayEngine(engine),
      todayAI(ai, summaryCache, aiKeychain, openAI, defaults),
      todayStreak(ledger, streakSync, clock), remindersCompleter(reminders),
      todoistCompleter(todoistAuth)
{
    // The proxy's answer depends on the session, so the AI status is checked again with it.
    QObject::connect(&supabase, &SupabaseManager::isAuthenticatedChanged, &ai,
                     [this] { ai.checkConnection(); });
    ledger.loadCache();
    // The user's folder follows the session scope: open before anything of the session starts,
    // closed as soon as it ends.
    supabase.setLocalDataOwner(&localDataOwner);
    supabase.client().auth().setEndedSessions(&endedSessions);
    // The user's pending reminders are put back once their folder is open, before the event
    // loop turns and the centre delivers those that fell due meanwhile.
    m_sessionBegan = QObject::connect(&supabase.session(), &UserSession::began, &supabase, [this] {
        if (userData.open(supabase.session().current().userId())) {
            reminderService.userRemindersOpened();
            takeOverShownReminders();
            localConnections.giveBack();
        }
    });
    // The user's work is put away before their folder closes under it, in this order: the note
    // text still waiting for its pause is stored, a sync run stops before it can rank against the
    // emptied ledger, and the folder sets their reminders aside, takes those shown off the
    // desktop and closes.
    m_sessionEnded = QObject::connect(&supabase.session(), &UserSession::ended, &supabase, [this] {
        reminderStore.requestPendingEdits();
        engine.cancelSync();
        reminderService.userRemindersClosed();
        userData.close();
    });
    // The desktop ids of the user's reminders shown stay in their folder until the desktop
    // closes them: a sign-out in a later run takes those still shown off the desktop too.
    QObject::connect(
        &userNotifications, &UserNotificationCenter::shown, &userNotifications,
        [this](const UserNotificationRequest& request, const DesktopNotificationId& desktopId) {
            userData.recordShown(request, desktopId);
        });
    QObject::connect(&userNotifications, &UserNotificationCenter::desktopClosed, &userNotifications,
                     [this](const DesktopNotificationId& desktopId, DesktopCloseReason reason) {
                         userData.forgetShown(desktopId, reason);
                     });
    notificationRouter.setReminderHandler([this](const QString& action, const QString& id) {
        reminderNotifications.handleActionIdentifier(action, id);
    });
    // Sign-in restores the user's accounts and cloud streak; sign-out leaves no account, token,
    // cache or streak of that user behind.
    supabase.setAccountsSync(&accountsSync);
    supabase.setStreakSync(&streakSync);
    // A stored session, or a wipe, that the secret store refused is tried again once the store
    // may answer.
    for (const auto event : {&SystemEvents::secretStoreMayAnswer, &SystemEvents::screenUnlocked,
                             &SystemEvents::sessionBecameActive})
        QObject::connect(&systemEvents, event, &supabase, [this] {
            async::spawn(&supabase, supabase.retrySecretStore(),
                         QStringLiteral("Secret store retry"));
        });
    // Each done reaches the user's streak row in the back end.
    sources.setStreakRecorder(std::make_shared<StreakSyncRecorder>(streakSync));
    // A connected mailbox, Google calendar or calendar folder shows up as focus items at the
    // next sync.
    sources.setAccountFactory(SyncProvider::googleCalendar,
                              std::make_shared<GoogleCalendarEngineSources>(
                                  googleAccounts, googleKeychain, http,
                                  CalendarAPIClient::configuredBaseUrl(), defaults, clock));
    sources.setAccountFactory(SyncProvider::imap,
                              std::make_shared<IMAPEngineSources>(imapAccounts, imapClient,
                                                                  imapKeychain, defaults, clock));
    LocalAppleEngineSources::registerWith(sources, calendars, reminders, defaults, clock);
    LocalAppleEngineSources::registerAppleMail(sources, appleMail, appleMailSource);
    LocalAppleEngineSources::registerMessages(sources, messagesSource);
    appleMail.setContactsAccess([this] {
        return requestContactsAccess(contactStore, contactResolver,
                                     QStringLiteral("AppleMailManager"),
                                     QStringLiteral("email addresses"));
    });
    messagesService.setContactsAccess([this] {
        return requestContactsAccess(contactStore, contactResolver,
                                     QStringLiteral("MessagesService"),
                                     QStringLiteral("phone numbers"));
    });
    // Names are ready before the first read of either database.
    if (appleMail.syncState().isEnabled || messagesIndex.isFeatureEnabled())
        contactResolver.preloadContacts();
    sources.setAccountFactory(SyncProvider::todoist,
                              std::make_shared<TodoistEngineSources>(todoistAuth, defaults, clock));
    sources.setAccountFactory(SyncProvider::linear,
                              std::make_shared<LinearEngineSources>(linearAuth, defaults, clock));
    sources.setAccountFactory(SyncProvider::tickTick, std::make_shared<TickTickEngineSources>(
                                                          tickTickAuth, defaults, clock));
    sources.setAccountFactory(
        SyncProvider::slack,
        std::make_shared<SlackEngineSources>(slackKeychain, slackAuth, http,
                                             SlackAPIClient::configuredBaseUrl(), defaults, clock));
    callbacks.registerHandler(SlackAuthManager::kCallbackHost,
                              [this](const QUrl& url) { slackAuth.handleCallback(url); });
    for (ConnectionManager* connections :
         {&todoistAuth.connections(), &linearAuth.connections(), &tickTickAuth.connections()})
        callbacks.registerHandler(
            connections->provider().callbackHost,
            [connections](const QUrl& url) { connections->handleCallback(url); });
    // The services built from their descriptors, with their callback hosts.
    buildServices();
    // An invitation to any connected mail address is one the user has to answer.
    const auto shareAddresses = [this] {
        QStringList addresses;
        for (const IMAPAccount& account : imapAccounts.accounts())
            addresses.append(account.email);
        eventStore.setAccountAddresses(addresses);
    };
    QObject::connect(&imapAccounts, &IMAPAccountManager::accountsChanged, &imapAccounts,
                     shareAddresses);
    shareAddresses();
    // Last: a keychain call above may turn the event loop, and a session restored then would
    // begin without the owner record, the hooks and the user's folder.
    supabase.start();
}

AppContext::RemindersAside::RemindersAside(UserNotificationCenter& notifications,
                                           const LocalDataOwner& owner)
{
    if (const auto userId = owner.sessionUserId())
        UserDataFolder::setRemindersAsideFor(notifications, *userId);
}

AppContext::~AppContext()
{
    // Database reads on the pool hold the clock and the name lookup of this context.
    QThreadPool::globalInstance()->waitForDone();
    QObject::disconnect(m_sessionBegan);
    QObject::disconnect(m_sessionEnded);
    supabase.setLocalDataOwner(nullptr);
    supabase.client().auth().setEndedSessions(nullptr);
    supabase.setAccountsSync(nullptr);
    supabase.setStreakSync(nullptr);
}

// A desktop may tell what the user does with a notification only to the program whose Notify
// showed it: those an earlier run left are made this run's, or their buttons would do nothing.
// A reminder can be acted on only from its notification: one known to be off the desktop is
// shown again.
void AppContext::takeOverShownReminders()
{
    for (const UserDataFolder::ShownReminder& shown : userData.shownReminders()) {
        if (shown.reminderId.isEmpty())
            continue;
        const bool pending =
            shown.desktopId ? reminderNotifications.takeOver(shown.reminderId, *shown.desktopId)
                            : reminderNotifications.showAgain(shown.reminderId);
        if (!pending)
            userData.forgetReminder(shown.reminderId);
    }
}

ConnectedAccountsSync::ProviderSteps AppContext::providerSteps()
{
    ConnectedAccountsSync::ProviderSteps steps;
    steps.clearAfterSignOut = {
        [this]() -> QCoro::Task<WipeResult> {
            engine.clearUserData();
            co_return WipeResult{};
        },
        [this] { return imapAccounts.removeAllAccounts(); },
        // Noted for the user whose data this is before they go, also when their session never
        // began in this run (another user signs in over a session that could not be read).
        [this]() -> QCoro::Task<WipeResult> {
            if (const auto owner = localDataOwner.userId())
                localConnections.keepFor(*owner);
            reminders.disconnect();
            calendars.disconnect();
            co_return WipeResult{};
        },
        // A user whose session ended with the app still has their reminders on the desktop.
        [this]() -> QCoro::Task<WipeResult> {
            if (const auto owner = localDataOwner.userId())
                userData.removeShownLeftBy(*owner);
            co_return WipeResult{};
        },
        [this]() -> QCoro::Task<WipeResult> {
            draftCache.clear();
            reflectionCache.clear();
            co_return WipeResult{};
        },
    };
    steps.reloadAfterSignIn = {[this] { return imapAccounts.syncFromCloud(); }};
    return steps;
}

bool AppContext::openSignInPage(const QUrl& url)
{
    return signInPage::open([this](const QUrl& page) { return browser.openLink(page); },
                            notificationCenter, url);
}

void AppContext::buildServices()
{
    const ServiceContext context{
        supabase, http, defaults, notificationCenter, clock, sources, [this](const QUrl& url) {
            return openSignInPage(url);
        }};
    for (const ServiceDescriptor& service : ServiceRegistry::all()) {
        const auto built =
            std::find_if(m_services.begin(), m_services.end(),
                         [&](const BuiltService& b) { return b.slot == service.manager; });
        if (built == m_services.end() && service.build)
            m_services.push_back({service.manager, service.build(context)});
    }
    for (const ServiceDescriptor& service : ServiceRegistry::all()) {
        if (service.callbackHost.isEmpty() || callbacks.hasHandler(service.callbackHost))
            continue;
        for (const BuiltService& built : m_services) {
            if (built.slot == service.manager && built.instance.handleCallback)
                callbacks.registerHandler(service.callbackHost, built.instance.handleCallback);
        }
    }
}

QList<QPair<SignalSource, TaskCompleter*>> AppContext::taskCompleters() const
{
    QList<QPair<SignalSource, TaskCompleter*>> out;
    for (const ServiceDescriptor& service : ServiceRegistry::all()) {
        for (const BuiltService& built : m_services) {
            if (built.slot != service.manager || !built.instance.taskCompleter)
                continue;
            for (const SignalSource source : service.signalSources)
                out.append({source, built.instance.taskCompleter.get()});
        }
    }
    return out;
}

AccountManagers AppContext::accountManagers()
{
    // The services of the app's own graph; the rest come from their descriptors.
    AccountManagers managers;
    managers.google = &googleAccountsProvider;
    managers.imap = &imapAccountsProvider;
    managers.todoist = &todoistAccountsProvider;
    managers.linear = &linearAccountsProvider;
    managers.ticktick = &tickTickAccountsProvider;
    managers.slack = &slackAccountsProvider;
    managers.appleCalendar = &calendarAccounts;
    managers.appleReminders = &reminderAccounts;
    for (const BuiltService& built : m_services)
        managers.*built.slot = built.instance.accounts.get();
    return managers;
}

} // namespace ovra
