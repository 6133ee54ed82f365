// Work begun for one signed-in user and finished after that user left, over the application's
// real object graph and a real ovra-server: a relay in front of the server holds one reply
// while the test signs the user out (and someone else in), then lets it through.
#include "AppContextTest.h"
#include "Await.h"
#include "BrowserStandIn.h"
#include "FakeBrowser.h"
#include "FakeOAuthProvider.h"
#include "GoogleKeychainManager.h"
#include "GoogleStandIn.h"
#include "HoldingRelay.h"
#include "IMAPKeychainManager.h"
#include "IMAPSecurity.h"
#include "LogCapture.h"
#include "ScriptedIMAPServer.h"
#include "SecretServiceKeychain.h"
#include "SupabaseAuth.h"
#include "SupabaseClient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <csignal>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace ovra;
using namespace ovra::test;
using namespace std::chrono_literals;

namespace {

const QString kPassword = QStringLiteral("secret-pass");

class SessionScopeTest : public AppContextTest
{
protected:
    using AppContextTest::AppContextTest;

    void SetUp() override
    {
        AppContextTest::SetUp();
        relay = std::make_unique<HoldingRelay>(quint16(server.baseUrl().port()));
        startContext(relay->url());
    }
    void TearDown() override
    {
        context.reset();
        relay.reset();
        AppContextTest::TearDown();
    }

    /// Signs a new user up and in, and waits until the sign-in has been handled completely.
    bool signIn(const QString& email)
    {
        server.signUp(email, kPassword);
        QSignalSpy handled(&context->supabase, &SupabaseManager::authEventHandled);
        context->supabase.client().auth().signInWithPassword(email, kPassword);
        return QTest::qWaitFor(
            [&] {
                return !handled.isEmpty() && handled.last().value(0).value<AuthChangeEvent>() ==
                                                 AuthChangeEvent::SignedIn;
            },
            10000);
    }
    bool signOut()
    {
        QSignalSpy handled(&context->supabase, &SupabaseManager::authEventHandled);
        context->supabase.client().auth().signOut();
        return QTest::qWaitFor(
            [&] {
                return !handled.isEmpty() && handled.last().value(0).value<AuthChangeEvent>() ==
                                                 AuthChangeEvent::SignedOut;
            },
            10000);
    }
    std::unique_ptr<HoldingRelay> relay;

public:
    /// Rows of `table` the signed-in user can read.
    QJsonArray rows(const QString& table)
    {
        return await(context->supabase.client().from(table).select().execute());
    }
};

// Each row: `prepare` runs for the first user, `start` begins the work whose reply is held,
// `fragment` picks that reply; after the switch to the second user, `intact` checks that the
// late result went nowhere.
struct RaceCase
{
    const char* name;
    std::function<void(AppContext&)> prepare;
    std::function<QByteArray(AppContext&)> fragment;
    std::function<QCoro::Task<>(AppContext&)> start;
    std::function<void(AppContext&, SessionScopeTest&)> intact;
};

} // namespace

using SessionBoundWork = SessionScopeTest;

TEST_F(SessionBoundWork, AResultForTheUserWhoLeftIsDropped)
{
    const auto pullOfTheUser = [](AppContext& c) {
        return ("user_id=eq." + c.supabase.currentUserId() + " HTTP/1.1").toUtf8();
    };
    const auto cloudAccount = [](AppContext& c, const QString& sub) {
        GoogleAccount account;
        account.id = QUuid::createUuid();
        account.providerUserId = sub;
        account.email = sub + QStringLiteral("@example.com");
        const OAuthTokens tokens{QStringLiteral("ya29.") + sub, QStringLiteral("1//r"),
                                 c.clock.now().addSecs(3600), QStringLiteral("Bearer")};
        await(c.accountsSync.pushGoogleAccount(account, tokens));
    };
    const auto noGoogleAccountAnywhere = [](AppContext& c, SessionScopeTest& t) {
        EXPECT_TRUE(c.googleAccounts.googleAccounts().isEmpty());
        EXPECT_TRUE(t.rows("connected_accounts").isEmpty());
    };
    const QList<RaceCase> cases{
        {"restore",
         [&](AppContext& c) {
             // The row's own realtime event restores it here first; the pull below is another.
             cloudAccount(c, QStringLiteral("restored"));
             ASSERT_TRUE(QTest::qWaitFor(
                 [&] { return c.googleAccounts.account(QStringLiteral("restored")).has_value(); },
                 10000));
         },
         pullOfTheUser, [](AppContext& c) { return c.accountsSync.syncFromCloud(); },
         noGoogleAccountAnywhere},
        {"realtime pull",
         [](AppContext& c) {
             ASSERT_TRUE(QTest::qWaitFor([&] { return c.accountsSync.isRealtimeActive(); }));
         },
         pullOfTheUser,
         [&](AppContext& c) -> QCoro::Task<> {
             // The row arrives as another machine of the user would write it; the pull it
             // wakes is the held one.
             cloudAccount(c, QStringLiteral("realtime"));
             co_return;
         },
         noGoogleAccountAnywhere},
        {"onboarding refresh",
         [](AppContext& c) {
             await(c.onboarding.advance(OnboardingState::dashboardUnlocked));
             ASSERT_TRUE(c.onboarding.isDashboardUnlocked());
         },
         [](AppContext&) { return QByteArray("GET /rest/v1/users?select=onboarding_step"); },
         [](AppContext& c) { return c.onboarding.refresh(); },
         [](AppContext& c, SessionScopeTest&) {
             EXPECT_EQ(c.onboarding.currentState(), OnboardingState::authCreated);
         }},
        {"onboarding advance", [](AppContext&) {},
         [](AppContext&) { return QByteArray("PATCH /rest/v1/users"); },
         [](AppContext& c) { return c.onboarding.advance(OnboardingState::dashboardUnlocked); },
         [](AppContext& c, SessionScopeTest& t) {
             EXPECT_EQ(c.onboarding.currentState(), OnboardingState::authCreated);
             const QJsonArray own = t.rows("users");
             ASSERT_EQ(own.size(), 1);
             EXPECT_NE(own.first()[QStringLiteral("onboarding_step")].toString(),
                       QStringLiteral("dashboard_unlocked"));
         }},
        {"streak fetch",
         [](AppContext& c) {
             await(c.streakSync.updateStreak(5, c.clock.now(), c.streakSync.streakStartDate(5)));
             ASSERT_TRUE(c.streakSync.cloudStreak().has_value());
         },
         [](AppContext&) { return QByteArray("GET /rest/v1/user_streaks"); },
         [](AppContext& c) { return c.streakSync.fetchStreak(); },
         [](AppContext& c, SessionScopeTest&) {
             EXPECT_FALSE(c.streakSync.cloudStreak().has_value());
         }},
        {"streak upload",
         // Not read yet, as right after a start: the upload reads the cloud first.
         [](AppContext& c) { c.streakSync.resetForSignOut(); },
         [](AppContext&) { return QByteArray("GET /rest/v1/user_streaks"); },
         [](AppContext& c) {
             return c.streakSync.updateStreak(7, c.clock.now(), c.streakSync.streakStartDate(7));
         },
         [](AppContext& c, SessionScopeTest& t) {
             EXPECT_TRUE(t.rows("user_streaks").isEmpty());
             EXPECT_FALSE(c.streakSync.cloudStreak().has_value());
         }},
    };
    int n = 0;
    for (const RaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        ASSERT_TRUE(signIn(QStringLiteral("first%1@example.com").arg(n)));
        c.prepare(*context);
        relay->hold(c.fragment(*context));
        auto work = c.start(*context);
        ASSERT_TRUE(QTest::qWaitFor([&] { return relay->isHolding(); }, 10000));

        LogCapture log;
        ASSERT_TRUE(signOut());
        ASSERT_TRUE(signIn(QStringLiteral("second%1@example.com").arg(n)));
        // The second user's own start has settled before the first user's reply comes in.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return log.contains(QStringLiteral("[OnboardingStateManager] Refreshed")); },
            10000));
        relay->release();
        await(work, 10s);
        QTest::qWait(200); // whatever the late reply set off
        c.intact(*context, *this);
        ASSERT_TRUE(signOut());
    }
}

TEST_F(SessionScopeTest, AGoogleConnectFinishedAfterSignOutStoresNothing)
{
    GoogleStandIn google;
    startContext(relay->url());
    ASSERT_TRUE(signIn(QStringLiteral("ann@example.com")));

    // Consent is open in the browser when the user signs out; it is completed afterwards.
    BrowserStandIn browser;
    auto connecting = context->googleAuth.connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.opened.isEmpty(); }, 5000));
    ASSERT_TRUE(signOut());
    const std::unique_ptr<QNetworkReply> page = google.consent(browser.opened.first());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->isFinished(); }, 5000));
    EXPECT_EQ(await(connecting), std::nullopt);
    EXPECT_TRUE(context->googleAccounts.googleAccounts().isEmpty());

    // The next user's sign-in uploads this machine's accounts: there are none.
    ASSERT_TRUE(signIn(QStringLiteral("bob@example.com")));
    QTest::qWait(200);
    EXPECT_TRUE(context->googleAccounts.googleAccounts().isEmpty());
    EXPECT_TRUE(rows(QStringLiteral("connected_accounts")).isEmpty());
    EXPECT_TRUE(rows(QStringLiteral("account_tokens")).isEmpty());
}

TEST_F(SessionScopeTest, ARemovedGoogleAccountDoesNotComeBackAtTheNextSignIn)
{
    GoogleStandIn google;
    google.http.on("POST", QStringLiteral("/revoke"), FakeAnswer::text("", 200));
    startContext(relay->url());
    ASSERT_TRUE(signIn(QStringLiteral("ann@example.com")));
    const OAuthTokens tokens{QStringLiteral("ya29.a"), QStringLiteral("1//refresh"),
                             context->clock.now().addSecs(3600), QStringLiteral("Bearer")};
    const GoogleAccount account = test::await(context->googleAccounts.addOrUpdateAccount(
        QStringLiteral("google-sub-1"), QStringLiteral("ann@gmail.example"), {}, tokens));
    await(context->accountsSync.pushGoogleAccount(account, tokens));
    ASSERT_EQ(rows(QStringLiteral("account_tokens")).size(), 1);

    await(context->googleAccountsProvider.disconnect(QStringLiteral("google"), account.id));
    EXPECT_TRUE(context->googleAccounts.googleAccounts().isEmpty());
    EXPECT_TRUE(rows(QStringLiteral("connected_accounts")).isEmpty());
    EXPECT_TRUE(rows(QStringLiteral("account_tokens")).isEmpty());
    const auto revoked = google.http.requests("POST", QStringLiteral("/revoke"));
    ASSERT_EQ(revoked.size(), 1);
    EXPECT_EQ(revoked.first().form().queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded),
              QStringLiteral("1//refresh"));

    ASSERT_TRUE(signOut());
    QSignalSpy handled(&context->supabase, &SupabaseManager::authEventHandled);
    context->supabase.client().auth().signInWithPassword(QStringLiteral("ann@example.com"),
                                                         kPassword);
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.size() >= 1; }, 10000));
    QTest::qWait(200);
    EXPECT_TRUE(context->googleAccounts.googleAccounts().isEmpty());
}

namespace {

/// The secret service, with a hook that runs as each call begins (before it reaches the
/// service), whether the call is awaited or plain.
class ObservedKeychain : public Keychain
{
public:
    enum class Call
    {
        save,
        load,
        remove,
        removeAll
    };
    std::function<void(Call, const QString& service, const QString& account)> onCall;

    void save(const QString& service, const QString& account, const QByteArray& data) override
    {
        observe(Call::save, service, account);
        m_secrets.save(service, account, data);
    }
    std::optional<QByteArray> load(const QString& service, const QString& account) override
    {
        observe(Call::load, service, account);
        return m_secrets.load(service, account);
    }
    void remove(const QString& service, const QString& account) override
    {
        observe(Call::remove, service, account);
        m_secrets.remove(service, account);
    }
    void removeAll(const QString& service) override
    {
        observe(Call::removeAll, service, {});
        m_secrets.removeAll(service);
    }
    QCoro::Task<> saveAsync(QString service, QString account, QByteArray data) override
    {
        observe(Call::save, service, account);
        return m_secrets.saveAsync(service, account, data);
    }
    QCoro::Task<std::optional<QByteArray>> loadAsync(QString service, QString account) override
    {
        observe(Call::load, service, account);
        return m_secrets.loadAsync(service, account);
    }
    QCoro::Task<> removeAsync(QString service, QString account) override
    {
        observe(Call::remove, service, account);
        return m_secrets.removeAsync(service, account);
    }
    QCoro::Task<> removeAllAsync(QString service) override
    {
        observe(Call::removeAll, service, {});
        return m_secrets.removeAllAsync(service);
    }

private:
    void observe(Call call, const QString& service, const QString& account)
    {
        if (onCall)
            onCall(call, service, account);
    }
    SecretServiceKeychain m_secrets;
};

} // namespace

// A Google account is being written when the user signs out; its token write is held in the
// secret service (stopped, as a daemon stuck behind a prompt would be), and the sign-out's wipe
// then waits on the service too. While both are held a restore and a connect are tried. Once
// the service answers again the wipe completes, and nothing of the account is left, neither
// now nor at the next launch.
TEST_F(SessionScopeTest, AWipeWaitingForTheKeychainAdmitsNoWrite)
{
    if (qgetenv("OVRA_TEST_KEYRING") != "1")
        GTEST_SKIP() << "needs OVRA_TEST_KEYRING=1 (run under tests/support/with-keyring)";
    ObservedKeychain secrets;
    keychainSeam = &secrets;
    startContext(relay->url());
    ASSERT_TRUE(signIn(QStringLiteral("ann@example.com")));
    const uint pid = QDBusConnection::sessionBus()
                         .interface()
                         ->servicePid(QStringLiteral("org.freedesktop.secrets"))
                         .value();
    ASSERT_GT(pid, 0u);

    const QString google = QString::fromLatin1(GoogleKeychainManager::kService);
    const OAuthTokens tokens{QStringLiteral("ya29.late"), QStringLiteral("1//late"),
                             context->clock.now().addSecs(3600), QStringLiteral("Bearer")};
    std::optional<QCoro::Task<GoogleAccount>> writing;
    std::optional<QCoro::Task<>> restoring;
    std::optional<QCoro::Task<std::optional<GoogleAccount>>> connecting;
    QStringList tokenItems;
    bool wipeHeld = false;
    std::promise<void> resumed;
    std::thread watchdog;
    // The sign-out has been announced, its wipe has not begun: the account's write starts.
    QObject::connect(&context->supabase.client().auth(), &SupabaseAuth::accessTokenChanged,
                     &context->supabase, [&](const QString& token) {
                         if (token.isEmpty() && !writing)
                             writing = context->googleAccounts.addOrUpdateAccount(
                                 QStringLiteral("late-sub"), QStringLiteral("late@example.com"), {},
                                 tokens);
                     });
    secrets.onCall = [&](ObservedKeychain::Call call, const QString& service,
                         const QString& account) {
        if (call == ObservedKeychain::Call::save && service == google) {
            tokenItems.append(account);
            if (tokenItems.size() > 1)
                return;
            ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);
            // Other tests share the daemon: it runs again within 5 s whatever happens here.
            watchdog = std::thread([pid, done = resumed.get_future()] {
                done.wait_for(std::chrono::seconds(5));
                ::kill(pid_t(pid), SIGCONT);
            });
        } else if (call == ObservedKeychain::Call::removeAll &&
                   service == QString::fromLatin1(IMAPKeychainManager::kService) &&
                   !tokenItems.isEmpty() && !wipeHeld) {
            wipeHeld = true;
            QTimer::singleShot(0, &context->supabase, [&] {
                restoring = context->accountsSync.syncFromCloud();
                connecting = context->googleAuth.connect();
            });
        }
    };

    QSignalSpy handled(&context->supabase, &SupabaseManager::authEventHandled);
    context->supabase.client().auth().signOut();
    const bool heldTogether = QTest::qWaitFor([&] { return wipeHeld && connecting; }, 10000);
    ::kill(pid_t(pid), SIGCONT);
    resumed.set_value();
    if (watchdog.joinable())
        watchdog.join();
    ASSERT_TRUE(heldTogether) << "the wipe never waited on the keychain with the write held";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !handled.isEmpty() &&
                   handled.last().value(0).value<AuthChangeEvent>() == AuthChangeEvent::SignedOut;
        },
        10000));
    ASSERT_TRUE(writing && restoring && connecting);
    await(*writing, 10s);
    await(*restoring, 10s);
    EXPECT_EQ(await(*connecting, 10s), std::nullopt);

    EXPECT_TRUE(context->googleAccounts.googleAccounts().isEmpty());
    for (const QString& item : tokenItems)
        EXPECT_EQ(secrets.load(google, item), std::nullopt) << item.toStdString();
    startContext(relay->url());
    EXPECT_TRUE(context->googleAccounts.googleAccounts().isEmpty()) << "back at the next launch";
}

TEST_F(SessionScopeTest, AMailboxWhoseTestEndsAfterSignOutIsNotStored)
{
    // The server's greeting is held until the user has signed out.
    ScriptedIMAPServer imap({{"", {"* OK [CAPABILITY IMAP4rev1] ready\r\n"}},
                             {"LOGIN", {"%TAG% OK in\r\n"}},
                             {"LOGOUT", {"* BYE bye\r\n%TAG% OK bye\r\n"}}});
    HoldingRelay held(imap.port());
    held.hold({});
    ASSERT_TRUE(signIn(QStringLiteral("ann@example.com")));
    auto adding = context->imapAccounts.addAccount(
        QStringLiteral("ann@example.org"), IMAPProvider::custom, QStringLiteral("127.0.0.1"),
        held.port(), IMAPSecurity::none, QStringLiteral("ann"), QStringLiteral("pw"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.isHolding(); }, 5000));
    ASSERT_TRUE(signOut());
    held.release();
    outcomeOf(std::move(adding), 10s);
    EXPECT_TRUE(context->imapAccounts.accounts().isEmpty());

    ASSERT_TRUE(signIn(QStringLiteral("bob@example.com")));
    QTest::qWait(200);
    EXPECT_TRUE(context->imapAccounts.accounts().isEmpty());
    EXPECT_TRUE(rows(QStringLiteral("imap_connections")).isEmpty());
}

namespace {

/// Microsoft and Notion played on loopback for ovra-server's OAuth functions.
struct OAuthProviders
{
    FakeOAuthProvider microsoft{QStringLiteral("microsoft")};
    FakeOAuthProvider notion{QStringLiteral("notion")};
};

class ServiceConnectTest : private OAuthProviders, public SessionScopeTest
{
protected:
    ServiceConnectTest()
        : SessionScopeTest({.configure = [this](server::ServerOptions& options) {
              microsoft.configure(options);
              notion.configure(options);
          }})
    {}
    void SetUp() override
    {
        SessionScopeTest::SetUp();
        microsoft.registerServer(server.baseUrl());
        notion.registerServer(server.baseUrl());
    }
};

} // namespace

TEST_F(ServiceConnectTest, AConnectWhoseStartIsAnsweredAfterSignOutOpensNoBrowser)
{
    struct Case
    {
        const char* name;
        AccountProviderManager* AccountManagers::*manager;
        QString providerId;
    };
    const QList<Case> cases{
        {"microsoft", &AccountManagers::microsoft, QStringLiteral("outlook")},
        {"notion", &AccountManagers::notion, QStringLiteral("notion")},
    };
    BrowserStandIn browser;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(signIn(QStringLiteral("user%1@example.com").arg(++n)));
        relay->hold("/start-url");
        AccountProviderManager* manager = context->accountManagers().*c.manager;
        ASSERT_TRUE(manager);
        auto connecting = manager->connect(c.providerId);
        ASSERT_TRUE(QTest::qWaitFor([&] { return relay->isHolding(); }, 10000));
        ASSERT_TRUE(signOut());
        relay->release();
        // Ends now, not at the callback's time limit, and nobody is sent to the consent page.
        EXPECT_FALSE(await(connecting, 10s));
        EXPECT_TRUE(browser.opened.isEmpty());
    }
}

// The user signs out while the claim of their connect's session key is answered: the connect
// ends without connecting, its log tells of no success, and nothing of it reaches the next user.
TEST_F(ServiceConnectTest, AConnectWhoseClaimIsAnsweredAfterSignOutConnectsNothing)
{
    LogCapture log;
    BrowserStandIn desktop;
    FakeBrowser consenting;
    context->callbacks.start();
    ASSERT_TRUE(signIn(QStringLiteral("first@example.com")));
    AccountProviderManager* manager = context->accountManagers().notion;
    ASSERT_TRUE(manager);
    auto connecting = manager->connect(QStringLiteral("notion"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.opened.size() == 1; }, 10000));
    const QUrl back = consenting.open(desktop.opened.first());
    ASSERT_EQ(back.scheme(), QStringLiteral("ovra"));
    relay->hold("-oauth/claim");
    context->callbacks.open(back.toString(QUrl::FullyEncoded));
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay->isHolding(); }, 10000));
    ASSERT_TRUE(signOut());
    relay->release();
    EXPECT_FALSE(await(connecting, 10s));
    EXPECT_TRUE(manager->accounts().isEmpty());
    EXPECT_FALSE(log.contains(QStringLiteral("OAuth successful")));

    ASSERT_TRUE(signIn(QStringLiteral("second@example.com")));
    EXPECT_TRUE(manager->accounts().isEmpty());
    EXPECT_TRUE(rows(QStringLiteral("notion_connections")).isEmpty());
}

namespace {

/// Slack played on loopback for ovra-server's slack-oauth function.
struct SlackProvider
{
    FakeOAuthProvider slack{QStringLiteral("slack")};
};

class SlackConnectScopeTest : private SlackProvider, public SessionScopeTest
{
protected:
    SlackConnectScopeTest()
        : SessionScopeTest(
              {.configure = [this](server::ServerOptions& options) { slack.configure(options); }})
    {}
    void SetUp() override
    {
        SessionScopeTest::SetUp();
        slack.registerServer(server.baseUrl());
    }

    FakeOAuthProvider& provider() { return slack; }
};

} // namespace

// A first user's Slack connect is under way when they sign out, and the consent is given
// afterwards; a second user signs in and connects Slack too. The first user's late callback,
// and a link forged with a token in it, store nothing anywhere; the second user's connect
// completes with its own callback and stores the second user's token alone.
TEST_F(SlackConnectScopeTest, ALateOrForgedCallbackStoresNothingAndTheWaitingConnectGoesOn)
{
    BrowserStandIn desktop;
    FakeBrowser firstBrowser, secondBrowser;
    ASSERT_TRUE(signIn(QStringLiteral("first@example.com")));
    auto first = context->slackAuth.connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.opened.size() == 1; }, 10000));
    ASSERT_TRUE(signOut());
    EXPECT_FALSE(await(first, 10s));
    const QUrl late = firstBrowser.open(desktop.opened.takeFirst());
    ASSERT_EQ(late.scheme(), QStringLiteral("ovra"));
    ASSERT_TRUE(QUrlQuery(late).hasQueryItem(QStringLiteral("session")));
    const QString firstToken = provider().accessTokens().last();

    ASSERT_TRUE(signIn(QStringLiteral("second@example.com")));
    auto second = context->slackAuth.connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.opened.size() == 1; }, 10000));
    const QUrl forged(QStringLiteral(
        "ovra://slack?access_token=xoxp-forged&team_id=T9&team_name=Evil&user_id=U9"));
    // Either, taken, would end the waiting connect: its own callback would then find nothing
    // waiting, and the connect would end with the wrong workspace or none.
    for (const QUrl& url : {late, forged})
        context->slackAuth.handleCallback(url);
    EXPECT_EQ(context->slackAuth.state(), ConnectionState::connecting());

    context->slackAuth.handleCallback(secondBrowser.open(desktop.opened.takeFirst()));
    ASSERT_TRUE(await(second, 10s));
    const QString secondToken = provider().accessTokens().last();
    ASSERT_NE(secondToken, firstToken);
    const QList<SlackWorkspace> stored = context->slackKeychain.loadWorkspaces();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(context->slackKeychain.tokens(stored[0].id)->accessToken, secondToken);
    EXPECT_EQ(context->slackKeychain.legacyTokens()->accessToken, secondToken);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return rows(QStringLiteral("account_tokens")).size() == 1; }, 10000));
    EXPECT_EQ(rows(QStringLiteral("connected_accounts")).size(), 1);
}
