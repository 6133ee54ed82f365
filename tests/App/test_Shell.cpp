// The shell's logic: the gate's routes, the welcome overlay's timing and texts, the dashboard's
// start-up steps and the launch sequence over the application's real object graph.
#include "AIKeyLookup.h"
#include "AppContext.h"
#include "AppContextTest.h"
#include "AppDelegate.h"
#include "AppPaths.h"
#include "AppShell.h"
#include "AppStateManager.h"
#include "AuthGate.h"
#include "Await.h"
#include "BrowserStandIn.h"
#include "Clock.h"
#include "GoogleStandIn.h"
#include "InMemoryKeychain.h"
#include "Json.h"
#include "KnownOnboardingProgress.h"
#include "LedgerMigration.h"
#include "LogCapture.h"
#include "MainWindowModel.h"
#include "NotificationCenter.h"
#include "NotificationRouter.h"
#include "OnboardingProgress.h"
#include "OnboardingStateManager.h"
#include "RecordingNotificationPresenter.h"
#include "ServerFixture.h"
#include "SupabaseAuth.h"
#include "SupabaseClient.h"
#include "SupabaseKeychainStorage.h"
#include "SystemEvents.h"
#include "TestEnv.h"
#include "UserDefaults.h"

#include <QCoro/QCoroSignal>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;
using namespace std::chrono_literals;
using Route = AuthGate::Route;

namespace {

// ---- the gate's route table ------------------------------------------------------------------

struct RouteCase
{
    const char* name;
    bool checking, refreshing, authenticated, unlocked;
    Route route;
};

TEST(AuthGateRoutes, FirstMatchingRuleWins)
{
    const RouteCase cases[] = {
        {"launch wait hides everything", true, false, true, true, Route::Loading},
        {"refresh hides a stale step", false, true, true, true, Route::Loading},
        {"signed out", false, false, false, true, Route::SignIn},
        {"signed in, onboarding unfinished", false, false, true, false, Route::Onboarding},
        {"signed in and onboarded", false, false, true, true, Route::Dashboard},
    };
    for (const RouteCase& c : cases) {
        EXPECT_EQ(AuthGate::routeFor(c.checking, c.refreshing, c.authenticated, c.unlocked),
                  c.route)
            << c.name;
    }
}

// ---- welcome texts ---------------------------------------------------------------------------

TEST(WelcomeTexts, NameFromTheAddress)
{
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"anna.berg@example.com", QStringLiteral("Anna")},
        {"jd@example.com", QStringLiteral("Jd")},
        {"mary-jane.o@example.com", QStringLiteral("Mary-jane")},
        {"7eleven@example.com", std::nullopt},
        {"_admin@example.com", std::nullopt},
        {"@example.com", std::nullopt},
        {"bob@x@example.com", QStringLiteral("Bob")},
    };
    for (const auto& [email, name] : cases)
        EXPECT_EQ(MainWindowModel::welcomeName(QString::fromLatin1(email)), name) << email;
}

TEST(WelcomeTexts, GreetingByHour)
{
    const std::tuple<int, const char*, const char*> cases[] = {
        {11, "", "Good morning"}, {12, "", "Good afternoon"}, {16, "", "Good afternoon"},
        {17, "", "Good evening"}, {21, "", "Good evening"},   {22, "", "Welcome back"},
        {4, "", "Welcome back"},  {5, "", "Good morning"},    {9, "Anna", "Good morning, Anna"},
    };
    for (const auto& [hour, name, text] : cases) {
        EXPECT_EQ(AppStateManager::greeting(hour, QString::fromLatin1(name)),
                  QString::fromLatin1(text))
            << hour;
    }
}

// ---- the welcome overlay's timing ------------------------------------------------------------

class AppStateTest : public TempEnv
{
protected:
    void SetUp() override
    {
        TempEnv::SetUp();
        AppStateManager::resetColdStartForTesting();
    }

    ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc())};
    UserDefaults defaults{path(QStringLiteral("defaults.sqlite"))};
    SystemEvents events;
};

TEST_F(AppStateTest, ColdStartShowsOncePerProcess)
{
    AppStateManager first(defaults, clock, events);
    EXPECT_TRUE(first.shouldShowWelcome());
    EXPECT_EQ(first.syncStatus(), QStringLiteral("Preparing..."));
    AppStateManager second(defaults, clock, events);
    EXPECT_FALSE(second.shouldShowWelcome());
    second.markSyncComplete();
    EXPECT_EQ(second.syncStatus(), QStringLiteral("Ready"));
    EXPECT_TRUE(second.isSyncComplete());
    EXPECT_FALSE(defaults.contains(AppStateManager::kLastActiveKey));
}

TEST_F(AppStateTest, SyncFinishingEarlyClosesWhenTheMinimumHasPassed)
{
    // 30 s shortened to 400 ms; the load ends 100 ms after the overlay came up.
    AppStateManager state(defaults, clock, events, 400ms);
    clock.advance(0);
    clock.setNow(clock.now().addMSecs(100));
    state.markSyncComplete();
    EXPECT_TRUE(state.shouldShowWelcome());
    EXPECT_TRUE(state.isSyncComplete());
    QElapsedTimer waited;
    waited.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.shouldShowWelcome(); }, 10000));
    EXPECT_GE(waited.elapsed(), 250);
    EXPECT_TRUE(defaults.real(AppStateManager::kLastActiveKey).has_value());
}

TEST_F(AppStateTest, SyncFinishingLateClosesAtOnce)
{
    AppStateManager state(defaults, clock, events, 400ms);
    clock.setNow(clock.now().addSecs(45));
    state.markSyncComplete();
    EXPECT_FALSE(state.shouldShowWelcome());
    EXPECT_DOUBLE_EQ(*defaults.real(AppStateManager::kLastActiveKey),
                     double(clock.now().toSecsSinceEpoch()));
}

TEST_F(AppStateTest, WakeDecidesByTheTimeSinceTheLastDismissal)
{
    AppStateManager state(defaults, clock, events);
    state.dismissWelcome();
    const struct
    {
        qint64 away;
        bool shows;
    } cases[] = {{7199, false}, {7201, true}, {60, false}};
    for (const auto& c : cases) {
        clock.setNow(QDateTime::fromSecsSinceEpoch(
            qint64(*defaults.real(AppStateManager::kLastActiveKey)) + c.away, QTimeZone::utc()));
        Q_EMIT events.screenUnlocked();
        EXPECT_EQ(state.shouldShowWelcome(), c.shows) << c.away;
    }
    defaults.remove(AppStateManager::kLastActiveKey);
    Q_EMIT events.woke();
    EXPECT_TRUE(state.shouldShowWelcome()) << "never dismissed";
}

// ---- the dashboard's start-up steps ----------------------------------------------------------

class FakeOnboarding : public OnboardingProgress
{
    Q_OBJECT
public:
    QString currentStateText() const override
    {
        return unlocked ? QStringLiteral("dashboard_unlocked") : QStringLiteral("auth_created");
    }
    bool isDashboardUnlocked() const override { return unlocked; }
    QCoro::Task<> refresh() override
    {
        ++refreshes;
        co_await qCoro(this, &FakeOnboarding::release);
    }
    void unlock()
    {
        unlocked = true;
        Q_EMIT changed();
    }

Q_SIGNALS:
    void release();

public:
    bool unlocked = false;
    int refreshes = 0;
};

class ShellTest : public AppContextTest
{
protected:
    /// Signs in through the client, as a restored session would arrive, and waits until the
    /// auth listener has done the post-sign-in work (the profile row exists then).
    bool signIn(const QString& email)
    {
        server.signUp(email, QStringLiteral("secret-pass"));
        QSignalSpy handled(&context->supabase, &SupabaseManager::authEventHandled);
        context->supabase.client().auth().signInWithPassword(email, QStringLiteral("secret-pass"));
        return QTest::qWaitFor(
            [&] {
                return !handled.isEmpty() && handled.last().value(0).value<AuthChangeEvent>() ==
                                                 AuthChangeEvent::SignedIn;
            },
            5000);
    }
    bool signOut()
    {
        context->supabase.client().auth().signOut();
        return QTest::qWaitFor([&] { return !context->supabase.isAuthenticated(); }, 5000);
    }
};

TEST_F(ShellTest, GateFollowsTheSessionAndTheOnboarding)
{
    FakeOnboarding onboarding;
    AuthGate gate(context->supabase, onboarding, 50ms);
    gate.start();
    EXPECT_EQ(gate.route(), Route::Loading);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.route() == Route::SignIn; }, 10000));

    ASSERT_TRUE(signIn(QStringLiteral("gate@example.com")));
    EXPECT_EQ(gate.route(), Route::Loading) << "the refresh hides the stale step";
    EXPECT_EQ(onboarding.refreshes, 1);
    Q_EMIT onboarding.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.route() != Route::Loading; }, 10000));
    EXPECT_EQ(gate.route(), Route::Onboarding);
    onboarding.unlock();
    EXPECT_EQ(gate.route(), Route::Dashboard);

    ASSERT_TRUE(signOut());
    EXPECT_EQ(gate.route(), Route::SignIn) << "no loading view on the way out";
}

/// Items in memory; a read of the AI key runs `onAIKeyRead` first, as whatever the event loop
/// runs while the secret service's plain call waits runs inside that call.
class SlowAIKeyKeychain : public InMemoryKeychain
{
public:
    std::function<void()> onAIKeyRead;
    std::function<void()> onSessionRead;

    std::optional<QByteArray> load(const QString& service, const QString& account) override
    {
        if (onAIKeyRead && service == QLatin1String(AIKeyLookup::kServiceName))
            onAIKeyRead();
        if (onSessionRead && service == SupabaseKeychainStorage::kService)
            onSessionRead();
        return InMemoryKeychain::load(service, account);
    }
};

class RestoredSessionTest : public ShellTest
{
protected:
    void SetUp() override
    {
        keychainSeam = &slowKeychain;
        ShellTest::SetUp();
    }

    SlowAIKeyKeychain slowKeychain;
};

// The AI status check observes the sign-in before the gate does and reads the key from the
// keychain; the gate's launch wait may end inside that read. The dashboard still comes once.
TEST_F(RestoredSessionTest, TheGateSeeingTheSignInInsideAKeychainReadShowsOneDashboard)
{
    ASSERT_TRUE(signIn(QStringLiteral("returning@example.com")));
    outcomeOf(context->onboarding.advance(OnboardingState::dashboardUnlocked));
    ASSERT_TRUE(context->onboarding.isDashboardUnlocked());

    // The next launch finds the stored session.
    startContext(server.baseUrl());
    KnownOnboardingProgress progress(context->onboarding, context->supabase, context->defaults);
    AuthGate gate(context->supabase, progress, 1ms);
    int dashboards = 0;
    QObject::connect(&gate, &AuthGate::routeChanged, &gate, [&] {
        if (gate.route() == Route::Dashboard)
            ++dashboards;
    });
    bool readWhileSignedIn = false;
    slowKeychain.onAIKeyRead = [&] {
        if (readWhileSignedIn || !context->supabase.isAuthenticated())
            return;
        readWhileSignedIn = true;
        gate.start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return gate.route() == Route::Dashboard; }, 10000));
    };
    const auto unhook = qScopeGuard([&] { slowKeychain.onAIKeyRead = nullptr; });
    QSignalSpy handled(&context->supabase, &SupabaseManager::authEventHandled);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !handled.isEmpty(); }, 10000));
    ASSERT_TRUE(readWhileSignedIn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.route() == Route::Dashboard; }, 10000));
    EXPECT_EQ(dashboards, 1);
}

TEST_F(ShellTest, OfflineRefreshKeepsTheSameUsersStepAndNoOneElses)
{
    ASSERT_TRUE(signIn(QStringLiteral("onboarded@example.com")));
    outcomeOf(context->onboarding.advance(OnboardingState::dashboardUnlocked));
    ASSERT_TRUE(context->onboarding.isDashboardUnlocked())
        << context->onboarding.errorText().toStdString();
    {
        KnownOnboardingProgress progress(context->onboarding, context->supabase, context->defaults);
        outcomeOf(progress.refresh());
        EXPECT_TRUE(progress.isDashboardUnlocked());
    }

    // The next start finds the stored session but no back end.
    startContext(QUrl(QStringLiteral("http://127.0.0.1:9")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return context->supabase.isAuthenticated(); }, 5000));
    KnownOnboardingProgress offline(context->onboarding, context->supabase, context->defaults);
    outcomeOf(offline.refresh());
    EXPECT_EQ(context->onboarding.currentState(), OnboardingState::authCreated);
    EXPECT_TRUE(offline.isDashboardUnlocked()) << "sent back to the onboarding";

    // Another user on this machine starts from their own step.
    startContext(server.baseUrl());
    ASSERT_TRUE(QTest::qWaitFor([&] { return context->supabase.isAuthenticated(); }, 5000));
    KnownOnboardingProgress next(context->onboarding, context->supabase, context->defaults);
    ASSERT_TRUE(signOut());
    ASSERT_TRUE(signIn(QStringLiteral("newcomer@example.com")));
    outcomeOf(next.refresh());
    EXPECT_FALSE(next.isDashboardUnlocked());
    EXPECT_EQ(next.currentStateText(), QStringLiteral("auth_created"));
}

TEST_F(ShellTest, GoogleAccountsGreetTheUserAndLeaveAtSignOut)
{
    ASSERT_TRUE(signIn(QStringLiteral("owner@example.com")));
    const OAuthTokens tokens{QStringLiteral("a"), QStringLiteral("r"),
                             context->clock.now().addSecs(3600), QStringLiteral("Bearer")};
    const GoogleAccount account = test::await(context->googleAccounts.addOrUpdateAccount(
        QStringLiteral("sub"), QStringLiteral("jane.doe@example.com"), {}, tokens));
    MainWindowModel window(context->engine, context->notificationCenter, context->defaults,
                           context->clock, context->systemEvents, {}, {});
    EXPECT_EQ(window.welcomeName(), QString());
    window.setGoogleAccounts(&context->googleAccounts);
    EXPECT_EQ(window.welcomeName(), QStringLiteral("Jane"));

    ASSERT_TRUE(signOut());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return context->googleAccounts.googleAccounts().isEmpty(); }, 5000));
    EXPECT_EQ(context->googleKeychain.loadTokens(account.id), std::nullopt);
    EXPECT_EQ(window.welcomeName(), QString());
}

TEST_F(ShellTest, ConnectedGoogleAccountsReachTheBackEndAndSignOutWipesEveryLocalAccount)
{
    GoogleStandIn google;
    startContext(server.baseUrl());
    ASSERT_TRUE(signIn(QStringLiteral("ann@example.com")));
    EXPECT_TRUE(context->streakSync.hasFetchedInitialStreak());

    // The user connects a Google account; the browser comes back with the code.
    BrowserStandIn browser;
    LogCapture logs;
    auto connecting = context->googleAuth.connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.opened.isEmpty(); }, 3000));
    const std::unique_ptr<QNetworkReply> page = google.consent(browser.opened.first());
    const std::optional<GoogleAccount> account = await(connecting);
    ASSERT_TRUE(account.has_value());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return logs.contains("[AccountsSync] SUCCESS: Tokens inserted for account"); },
        5000));

    // The account and its sealed tokens are in the back end.
    SupabaseClient& client = context->supabase.client();
    const QJsonArray rows = await(client.from(QStringLiteral("connected_accounts"))
                                      .select()
                                      .eq(QStringLiteral("provider_account_id"), "google-sub-1")
                                      .execute());
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject row = rows.first().toObject();
    EXPECT_EQ(row.value("provider").toString(), QStringLiteral("google"));
    EXPECT_EQ(row.value("account_email").toString(), QStringLiteral("ann@example.com"));
    const QJsonArray tokens =
        await(client.from(QStringLiteral("account_tokens"))
                  .select()
                  .eq(QStringLiteral("account_id"), row.value("id").toString())
                  .execute());
    ASSERT_EQ(tokens.size(), 1);
    EXPECT_EQ(context->tokenEncryption.decrypt(
                  tokens.first().toObject().value("access_token_encrypted").toString(),
                  context->supabase.currentUserId()),
              QStringLiteral("ya29.app"));

    // A mailbox of this machine too: sign-out takes every local account and secret away.
    IMAPAccount mailbox;
    mailbox.id = QUuid::createUuid();
    mailbox.email = QStringLiteral("ann@example.org");
    mailbox.imapHost = QStringLiteral("imap.example.org");
    mailbox.username = mailbox.email;
    mailbox.createdAt = QDateTime::currentDateTimeUtc();
    context->imapAccounts.upsertLocalAccount(mailbox);
    context->imapAccounts.loadAccounts();
    test::await(context->imapKeychain.savePassword(QStringLiteral("imap pw"), mailbox.id));
    ASSERT_TRUE(signOut());
    EXPECT_TRUE(context->googleAccounts.googleAccounts().isEmpty());
    EXPECT_EQ(context->googleKeychain.loadTokens(account->id), std::nullopt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return context->imapAccounts.accounts().isEmpty(); }, 3000));
    EXPECT_THROW(test::await(context->imapKeychain.loadPassword(mailbox.id)), std::exception);
    EXPECT_FALSE(context->streakSync.hasFetchedInitialStreak());

    // The cloud copy stays: signing in again brings the Google account back with its tokens.
    ASSERT_TRUE(signIn(QStringLiteral("ann@example.com")));
    const auto restored = context->googleAccounts.account(QStringLiteral("google-sub-1"));
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(context->googleKeychain.loadTokens(restored->id)->accessToken,
              QStringLiteral("ya29.app"));
}

TEST_F(ShellTest, SignOutForgetsTheDraftsAndTheReflection)
{
    ASSERT_TRUE(signIn(QStringLiteral("writer@example.com")));
    context->draftCache.insert(QStringLiteral("gmail:a:m"),
                               {QStringLiteral("bob@example.org"), std::nullopt,
                                QStringLiteral("Re: plan"), QStringLiteral("Private words")});
    context->reflectionCache.store(QStringLiteral("About the plan."), 1,
                                   context->clock.today().toString(Qt::ISODate));
    ASSERT_TRUE(signOut());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !context->defaults.contains(DraftCache::kCacheKey); }, 5000));
    EXPECT_FALSE(context->draftCache.cachedDraft(QStringLiteral("gmail:a:m")));
    EXPECT_FALSE(context->defaults.contains(ReflectionCache::kReflectionKey));
}

TEST_F(ShellTest, DiscardedMainWindowStopsItsStartupSteps)
{
    int loads = 0;
    auto model = std::make_unique<MainWindowModel>(
        context->engine, context->notificationCenter, context->defaults, context->clock,
        context->systemEvents,
        MainWindowModel::TodayStartup{[&]() -> QCoro::Task<> {
                                          ++loads;
                                          co_return;
                                      },
                                      []() -> QCoro::Task<> { co_return; }, [] { return false; }},
        MainWindowModel::Timing{100ms, 100ms, 400ms});
    model->start();
    model.reset(); // signed out during the first wait
    QTest::qWait(300);
    EXPECT_EQ(loads, 0);

    MainWindowModel kept(context->engine, context->notificationCenter, context->defaults,
                         context->clock, context->systemEvents,
                         {[&]() -> QCoro::Task<> {
                              ++loads;
                              co_return;
                          },
                          []() -> QCoro::Task<> { co_return; }, [] { return false; }},
                         {50ms, 50ms, 400ms});
    kept.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept.appState()->isSyncComplete(); }, 10000));
    EXPECT_EQ(loads, 1);
}

TEST_F(ShellTest, EveningReportNotificationSwitchesTheDashboard)
{
    MainWindowModel model(context->engine, context->notificationCenter, context->defaults,
                          context->clock, context->systemEvents, {}, {});
    model.setShowingMenu(true);
    context->notificationCenter.post(NotificationRouter::kShowEveningReport);
    EXPECT_EQ(model.currentDestination(), QStringLiteral("Evening Report"));
    EXPECT_TRUE(model.showingMenu());
}

// A destination whose screen the window does not have (yet) keeps the window on Today instead
// of showing it blank; one the window has is shown as asked.
TEST_F(ShellTest, ADestinationWithoutAScreenStaysOnToday)
{
    MainWindowModel model(context->engine, context->notificationCenter, context->defaults,
                          context->clock, context->systemEvents, {}, {});
    model.setCurrentDestination(QStringLiteral("History"));
    model.setScreens({QStringLiteral("Today"), QStringLiteral("Notes")});
    EXPECT_EQ(model.currentDestination(), QStringLiteral("Today")) << "History has no screen";

    context->notificationCenter.post(NotificationRouter::kShowEveningReport);
    EXPECT_EQ(model.currentDestination(), QStringLiteral("Today"));
    model.setCurrentDestination(QStringLiteral("Notes"));
    EXPECT_EQ(model.currentDestination(), QStringLiteral("Notes"));
    context->notificationCenter.post(NotificationRouter::kShowEveningReport);
    EXPECT_EQ(model.currentDestination(), QStringLiteral("Today"));

    model.setScreens({QStringLiteral("Today"), QStringLiteral("Evening Report")});
    context->notificationCenter.post(NotificationRouter::kShowEveningReport);
    EXPECT_EQ(model.currentDestination(), QStringLiteral("Evening Report"));
}

// The dashboard's Today model imports the decisions of earlier versions' stores once, before
// it first loads.
TEST_F(ShellTest, TheDashboardRunsTheLedgerImportOnce)
{
    EXPECT_FALSE(context->defaults.boolean(LedgerMigration::migrationKey).value_or(false));
    AppShell shell(*context);
    std::unique_ptr<QObject> window(shell.views().newMainWindowModel());
    EXPECT_TRUE(context->defaults.boolean(LedgerMigration::migrationKey).value_or(false));
}

TEST_F(ShellTest, LaunchSequenceAndBackgroundSyncOnlyWhileSignedIn)
{
    AppDelegate delegate(context->analytics, context->userNotifications, context->eveningReport,
                         context->engine, context->supabase, context->callbacks);
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(context->userNotifications.delegate(), &context->notificationRouter);
    EXPECT_TRUE(context->callbacks.isStarted());
    // The permission answer schedules the evening report; the sync waits for a session.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !context->userNotifications.pendingNotificationRequests().isEmpty(); },
        10000));
    QTest::qWait(50);
    EXPECT_FALSE(context->engine.isBackgroundSyncStarted());

    ASSERT_TRUE(signIn(QStringLiteral("launch@example.com")));
    EXPECT_TRUE(context->engine.isBackgroundSyncStarted());
    ASSERT_TRUE(signOut());
    EXPECT_FALSE(context->engine.isBackgroundSyncStarted());
}

TEST_F(ShellTest, ConnectedGoogleAccountsJoinTheEngineSync)
{
    EXPECT_TRUE(context->sources.enabledAccounts(SyncProvider::googleCalendar).isEmpty());
    const GoogleAccount account = test::await(context->googleAccounts.addOrUpdateAccount(
        QStringLiteral("sub-1"), QStringLiteral("ann@example.com"), {},
        OAuthTokens{QStringLiteral("a"), QStringLiteral("r"), context->clock.now().addSecs(3600),
                    QStringLiteral("Bearer")}));
    const QList<SourceAccount> accounts =
        context->sources.enabledAccounts(SyncProvider::googleCalendar);
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts.first().id, json::uuidString(account.id));
    const auto factory = context->sources.accountFactory(SyncProvider::googleCalendar);
    const auto source = factory->makeSource(accounts.first());
    ASSERT_TRUE(source);
    EXPECT_EQ(source->sourceType(), SignalSource::calendar);
}

} // namespace

#include "test_Shell.moc"

// The keyring holds the stored session's read (its unlock prompt is open) past the gate's launch
// wait: the start screen stays, rather than a sign-in card that invites a second sign-in.
TEST_F(RestoredSessionTest, TheStartScreenStaysWhileTheStoredSessionIsRead)
{
    ASSERT_TRUE(signIn(QStringLiteral("prompted@example.com")));
    context.reset();
    std::unique_ptr<AuthGate> gate;
    QStringList routesDuringTheRead;
    bool held = false;
    slowKeychain.onSessionRead = [&] {
        if (std::exchange(held, true))
            return;
        gate->start();
        QTest::qWait(200);
        routesDuringTheRead.append(gate->routeName());
    };
    const auto unhook = qScopeGuard([&] { slowKeychain.onSessionRead = nullptr; });
    startContext(server.baseUrl());
    KnownOnboardingProgress progress(context->onboarding, context->supabase, context->defaults);
    gate = std::make_unique<AuthGate>(context->supabase, progress, 1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !routesDuringTheRead.isEmpty(); }, 10000));
    EXPECT_EQ(routesDuringTheRead, QStringList{QStringLiteral("loading")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->route() == Route::Onboarding; }, 10000));
}
