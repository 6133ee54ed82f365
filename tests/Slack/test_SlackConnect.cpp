// Connecting a Slack workspace through ovra-server's real OAuth function, Slack played on
// loopback and the test playing the browser, with the token handed over by session key;
// reconnecting, the callback rules, and removal: the token revoked at Slack, and the workspace
// gone here and from the cloud, so the next sign-in does not bring it back, while a sign-out
// leaves the cloud row for the next sign-in.
#include "Await.h"
#include "Clock.h"
#include "ConnectedAccountsSync.h"
#include "FakeAccountStores.h"
#include "FakeBrowser.h"
#include "FakeOAuthProvider.h"
#include "LaterKeychain.h"
#include "LogCapture.h"
#include "NotificationCenter.h"
#include "ServerFixture.h"
#include "SignedInUser.h"
#include "SlackAuthManager.h"
#include "SlackFixtures.h"
#include "TokenEncryption.h"
#include "UserDefaults.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

enum class Delivery
{
    sessionKey,
    notConfigured,
};

/// One machine of the user: its session, keychain, cloud copy and Slack manager.
struct SlackMachine
{
    SlackMachine(ServerFixture& server, const QUrl& api,
                 SignedInUser::Start start = SignedInUser::Start::SignUp)
        : user(server, QStringLiteral("ada@example.com"), Clock::system(), start),
          sync(*user.manager, encryption, google, &store, defaults, Clock::system(), {}),
          manager(
              store, sync, *user.manager, user.kit.http, defaults, center, Clock::system(),
              [this](const QUrl& url) {
                  opened.append(url);
                  return true;
              },
              api)
    {
        // As the app has it: sign-out wipes the local workspaces through the cloud copy.
        user.manager->setAccountsSync(&sync);
        manager.setCallbackTimeout(std::chrono::seconds(5));
    }
    ~SlackMachine() { user.manager->setAccountsSync(nullptr); }

    /// Plays the browser on the page the connect opened and hands the callback back.
    QUrl browse()
    {
        if (!QTest::qWaitFor([&] { return !opened.isEmpty(); }))
            return {};
        const QUrl back = browser.open(opened.takeLast());
        manager.handleCallback(back);
        return back;
    }

    QJsonArray cloudRows()
    {
        return await(user.client().from("connected_accounts").select().execute());
    }

    SignedInUser user;
    TokenEncryption encryption{TokenEncryption::Parameters::defaults()};
    FakeGoogleStore google;
    LaterKeychain keychain{false};
    SlackKeychainManager store{keychain};
    UserDefaults defaults{QStringLiteral(":memory:")};
    NotificationCenter center;
    ConnectedAccountsSync sync;
    FakeBrowser browser;
    QList<QUrl> opened;
    SlackAuthManager manager;
};

class SlackConnectTest : public ::testing::TestWithParam<Delivery>
{
protected:
    SlackConnectTest()
    {
        provider.account() = {QStringLiteral("U0ADA"), QStringLiteral("Ada Lovelace"),
                              QStringLiteral("ada@acme.example"), QStringLiteral("T0ACME"),
                              QStringLiteral("Acme Inc")};
        provider.registerServer(server.baseUrl());
        slack.http.on("POST", "/api/auth.revoke", slackOk({{"revoked", true}}));
    }

    /// Connects and waits for the cloud copy the connect started, its token included: a
    /// sign-out before the token's upload would leave the row without it.
    bool connect(SlackMachine& machine)
    {
        auto connecting = machine.manager.connect();
        machine.browse();
        const bool connected = await(connecting);
        if (connected) {
            EXPECT_TRUE(QTest::qWaitFor([&] {
                return machine.cloudRows().size() == 1 &&
                       await(machine.user.client().from("account_tokens").select().execute())
                               .size() == 1;
            }));
        }
        return connected;
    }

    FakeOAuthProvider provider{QStringLiteral("slack")};
    ServerFixture server{ServerFixture::Options{.configure = [this](auto& options) {
        if (GetParam() != Delivery::notConfigured)
            provider.configure(options);
    }}};
    FakeSlack slack;
};

using SlackDeliveryTest = SlackConnectTest;

/// The provider's workspace under a fresh id, as a connect on another machine stored it.
SlackWorkspace acmeWorkspace()
{
    SlackWorkspace acme;
    acme.id = QUuid::createUuid();
    acme.teamId = QStringLiteral("T0ACME");
    acme.teamName = QStringLiteral("Acme Inc");
    acme.userId = QStringLiteral("U0ADA");
    acme.addedAt = QDateTime::currentDateTimeUtc();
    return acme;
}

} // namespace

TEST_P(SlackDeliveryTest, ConnectsTheWorkspaceAndReconnectsItInPlace)
{
    const LogCapture log;
    SlackMachine machine(server, slack.baseUrl());
    QSignalSpy posted(&machine.center, &NotificationCenter::posted);
    auto connecting = machine.manager.connect();
    EXPECT_EQ(machine.manager.state(), ConnectionState::connecting());
    const QUrl back = machine.browse();
    ASSERT_TRUE(await(connecting));
    EXPECT_TRUE(QUrlQuery(back).hasQueryItem("session"));

    const QList<SlackWorkspace> stored = machine.store.loadWorkspaces();
    ASSERT_EQ(stored.size(), 1);
    const SlackWorkspace workspace = stored[0];
    EXPECT_EQ(workspace.teamId, "T0ACME");
    EXPECT_EQ(workspace.teamName, "Acme Inc");
    EXPECT_EQ(workspace.userId, "U0ADA");
    EXPECT_EQ(machine.store.tokens(workspace.id)->accessToken, provider.accessTokens().last());
    EXPECT_EQ(machine.manager.state(), ConnectionState::connected(1));
    ASSERT_FALSE(posted.isEmpty());
    EXPECT_EQ(posted.last()[0].toString(), "slackAuthDidConnect");
    ASSERT_TRUE(QTest::qWaitFor([&] { return machine.cloudRows().size() == 1; }));

    // Marked refused, then connected again: the same workspace, good again, a new token.
    machine.manager.updateWorkspaceStatus(workspace.id,
                                          SlackWorkspace::WorkspaceStatus::needsReauth);
    auto again = machine.manager.connect();
    machine.browse();
    ASSERT_TRUE(await(again));
    const QList<SlackWorkspace> reconnected = machine.store.loadWorkspaces();
    ASSERT_EQ(reconnected.size(), 1);
    EXPECT_EQ(reconnected[0].id, workspace.id);
    EXPECT_EQ(reconnected[0].status, SlackWorkspace::WorkspaceStatus::ok);
    EXPECT_EQ(machine.store.tokens(workspace.id)->accessToken, provider.accessTokens().last());
    EXPECT_EQ(posted.last()[0].toString(), "slackWorkspaceUpdated");

    for (const QString& secret : provider.accessTokens())
        EXPECT_FALSE(log.contains(secret));
    for (const char* fragment : {"session=", "access_token=", "state=", "Acme Inc"})
        EXPECT_FALSE(log.contains(QString::fromLatin1(fragment))) << fragment;
}

INSTANTIATE_TEST_SUITE_P(Deliveries, SlackDeliveryTest, ::testing::Values(Delivery::sessionKey));

using SlackRemovalTest = SlackConnectTest;

TEST_P(SlackRemovalTest, RemovedStaysRemovedWhileSignedOutComesBack)
{
    {
        SlackMachine machine(server, slack.baseUrl());
        ASSERT_TRUE(connect(machine));
        const SlackWorkspace workspace = machine.store.loadWorkspaces().at(0);
        machine.defaults.setData(SlackWorkspace::signalCacheKey("T0ACME"), "[]");

        // Signing out wipes this machine; the cloud row stays for the next sign-in.
        machine.user.signOut();
        EXPECT_TRUE(machine.store.loadWorkspaces().isEmpty());
        EXPECT_FALSE(machine.store.tokens(workspace.id).has_value());
        EXPECT_FALSE(machine.defaults.data(SlackWorkspace::signalCacheKey("T0ACME")));
        EXPECT_EQ(machine.manager.state(), ConnectionState::disconnected());
    }
    SlackMachine back(server, slack.baseUrl(), SignedInUser::Start::SignIn);
    await(back.sync.syncFromCloud());
    // The connect's token upload may still be on its way: the sync pulls again a second later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !back.store.loadWorkspaces().isEmpty(); }, 5000));
    const QList<SlackWorkspace> restored = back.store.loadWorkspaces();
    ASSERT_EQ(restored.size(), 1);
    EXPECT_EQ(back.store.tokens(restored[0].id)->accessToken, provider.accessTokens().last());
    // The restore wrote the store behind the manager's back: the state follows it.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return back.manager.state() == ConnectionState::connected(1); }, 5000));

    // Removal revokes the token at Slack and deletes the workspace everywhere.
    back.defaults.setData(SlackWorkspace::signalCacheKey("T0ACME"), "[]");
    await(back.manager.disconnect(restored[0].id));
    const QList<RecordedRequest> revokes = slack.http.requests("POST", "/api/auth.revoke");
    ASSERT_EQ(revokes.size(), 1);
    EXPECT_EQ(revokes[0].header("Authorization"),
              "Bearer " + provider.accessTokens().last().toUtf8());
    EXPECT_TRUE(back.store.loadWorkspaces().isEmpty());
    EXPECT_FALSE(back.store.tokens(restored[0].id).has_value());
    EXPECT_FALSE(back.store.legacyTokens().has_value());
    EXPECT_FALSE(back.defaults.data(SlackWorkspace::signalCacheKey("T0ACME")));
    EXPECT_TRUE(back.cloudRows().isEmpty());
    EXPECT_EQ(back.manager.state(), ConnectionState::disconnected());

    back.user.signOut();
    SlackMachine later(server, slack.baseUrl(), SignedInUser::Start::SignIn);
    await(later.sync.syncFromCloud());
    EXPECT_TRUE(later.store.loadWorkspaces().isEmpty());
}

// A removal waits for Slack's revocation; a sign-out and a new sign-in meanwhile restore the
// workspace from the cloud, and the removal, once Slack answers, takes none of it.
TEST_P(SlackRemovalTest, ARemovalOvertakenByTheNextSessionLeavesItAlone)
{
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "disconnectAll" : "disconnect");
        SlackMachine machine(server, slack.baseUrl(),
                             all ? SignedInUser::Start::SignIn : SignedInUser::Start::SignUp);
        const SlackWorkspace acme = acmeWorkspace();
        ASSERT_TRUE(test::await(machine.store.saveWorkspace(acme)));
        ASSERT_TRUE(test::await(machine.store.saveTokens(
            {acme.id, QStringLiteral("xoxp-acme"), SlackWorkspaceTokens::TokenType::user, {}})));
        await(machine.sync.pushSlackWorkspace(acme, QStringLiteral("xoxp-acme")));
        ASSERT_EQ(machine.cloudRows().size(), 1);

        FakeAnswer slow = slackOk({{"revoked", true}});
        slow.delay = std::chrono::seconds(4);
        slack.http.enqueue("POST", "/api/auth.revoke", slow);
        const qsizetype revokes = slack.http.requests("POST", "/api/auth.revoke").size();
        auto removing = all ? machine.manager.disconnectAll() : machine.manager.disconnect(acme.id);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return slack.http.requests("POST", "/api/auth.revoke").size() > revokes; }));

        machine.user.signOut();
        QSignalSpy handled(machine.user.manager.get(), &SupabaseManager::authEventHandled);
        await(machine.user.manager->signIn(QStringLiteral("ada@example.com"),
                                           QStringLiteral("correct horse")));
        ASSERT_TRUE(SignedInUser::waitFor(handled, AuthChangeEvent::SignedIn));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !machine.store.loadWorkspaces().isEmpty(); }));

        await(removing);
        const QList<SlackWorkspace> kept = machine.store.loadWorkspaces();
        ASSERT_EQ(kept.size(), 1);
        EXPECT_TRUE(machine.store.tokens(kept[0].id).has_value());
        EXPECT_EQ(machine.cloudRows().size(), 1);

        // Leaves the server as the next round finds it: the workspace removed, the user signed out.
        await(machine.manager.disconnect(kept[0].id));
        EXPECT_TRUE(machine.cloudRows().isEmpty());
        machine.user.signOut();
    }
}

INSTANTIATE_TEST_SUITE_P(Deliveries, SlackRemovalTest, ::testing::Values(Delivery::sessionKey));

using SlackSignOutTest = SlackConnectTest;

// The secret service's plain calls turn the event loop while they wait, so a sign-out can run
// in the middle of storing a workspace. One that runs right after a restore or a connect
// stored its first item ends the store there: the wipe takes that item, and nothing of the
// store is written after it.
TEST_P(SlackSignOutTest, AStoreOvertakenBySignOutLeavesNoItemBehind)
{
    struct Case
    {
        const char* name;
        QString firstItem;
    };
    // The connect signs the user up; the restore signs in again to the same account.
    const Case cases[] = {{"connect", SlackKeychainManager::kTokenPrefix},
                          {"restore", SlackKeychainManager::kWorkspacesKey}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool restore = c.firstItem == SlackKeychainManager::kWorkspacesKey;
        SlackMachine machine(server, slack.baseUrl(),
                             restore ? SignedInUser::Start::SignIn : SignedInUser::Start::SignUp);
        const SlackWorkspace acme = acmeWorkspace();
        if (restore)
            await(machine.sync.pushSlackWorkspace(acme, QStringLiteral("xoxp-acme")));

        QStringList stored;
        QStringList storedAfterSignOut;
        machine.keychain.answersLater = true;
        machine.keychain.onSaved = [&](const QString& account) {
            if (!machine.user.manager->isAuthenticated()) {
                storedAfterSignOut.append(account);
                return;
            }
            stored.append(account);
            if (account.startsWith(c.firstItem))
                machine.user.signOut();
        };
        if (restore) {
            await(machine.sync.syncFromCloud());
        } else {
            auto connecting = machine.manager.connect();
            machine.browse();
            EXPECT_FALSE(await(connecting));
        }
        machine.keychain.onSaved = nullptr;

        ASSERT_EQ(stored.size(), 1) << "the sign-out ran after the first item";
        EXPECT_TRUE(stored[0].startsWith(c.firstItem));
        EXPECT_TRUE(storedAfterSignOut.isEmpty()) << storedAfterSignOut.join(' ').toStdString();
        const QStringList items{stored[0], SlackKeychainManager::kWorkspacesKey,
                                SlackKeychainManager::tokenKey(acme.id),
                                SlackKeychainManager::kLegacyTokensKey};
        for (const QString& item : items)
            EXPECT_FALSE(machine.keychain.load(SlackKeychainManager::kService, item).has_value())
                << item.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Deliveries, SlackSignOutTest, ::testing::Values(Delivery::sessionKey));

using SlackCallbackTest = SlackConnectTest;

TEST_P(SlackCallbackTest, OnlyTheWaitingConnectsOwnCallbackCountsAndOnlyItsSessionKey)
{
    SlackMachine machine(server, slack.baseUrl());
    // Nothing waits: dropped, nothing stored, the state untouched.
    machine.manager.handleCallback(
        QUrl("ovra://slack?access_token=xoxp-forged&team_id=T9&team_name=Evil&user_id=U9"));
    EXPECT_TRUE(machine.store.loadWorkspaces().isEmpty());
    EXPECT_EQ(machine.manager.state(), ConnectionState::disconnected());

    struct Case
    {
        const char* callback;
        const char* state;
    };
    // Each carries the waiting connect's state; the token in the address is never taken.
    const Case cases[] = {
        {"ovra://slack?access_token=xoxp-1&team_id=T1&team_name=A&user_id=U1",
         "Invalid response from server"},
        {"ovra://slack?error=access_denied&access_token=xoxp-1&team_id=T1&team_name=A&user_id=U1",
         "Authorization denied: access_denied"},
        {"ovra://slack?nothing=here", "Invalid response from server"},
        {"ovra://slack?error&session=unknown-key",
         "Token exchange failed: The session key is unknown, used or expired. Connect Slack "
         "again."},
    };
    for (const Case& c : cases) {
        auto connecting = machine.manager.connect();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !machine.opened.isEmpty(); }));
        const QString state = QUrlQuery(machine.opened.takeFirst()).queryItemValue("state");
        ASSERT_FALSE(state.isEmpty());
        // Without the connect's state, or with another one, it is not this connect's answer.
        machine.manager.handleCallback(QUrl(QString::fromLatin1(c.callback)));
        machine.manager.handleCallback(QUrl(QString::fromLatin1(c.callback) + "&state=other"));
        EXPECT_EQ(machine.manager.state(), ConnectionState::connecting()) << c.callback;
        machine.manager.handleCallback(QUrl(QString::fromLatin1(c.callback) + "&state=" + state));
        EXPECT_FALSE(await(connecting)) << c.callback;
        EXPECT_EQ(machine.manager.state(), ConnectionState::error(c.state)) << c.callback;
    }
    EXPECT_TRUE(machine.store.loadWorkspaces().isEmpty());

    // A later connect ends the waiting one quietly and gets its own callback; neither hangs.
    auto first = machine.manager.connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return machine.opened.size() == 1; }));
    auto second = machine.manager.connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return machine.opened.size() == 2; }));
    EXPECT_FALSE(await(first));
    machine.browse();
    EXPECT_TRUE(await(second));
    EXPECT_EQ(machine.manager.state(), ConnectionState::connected(1));

    // No callback in time.
    machine.opened.clear();
    machine.manager.setCallbackTimeout(std::chrono::milliseconds(200));
    EXPECT_FALSE(await(machine.manager.connect()));
    EXPECT_EQ(machine.manager.state(), ConnectionState::error("Authentication timed out"));
    // Kept for the screen that started the connect.
    EXPECT_EQ(machine.manager.lastFailure(), (ConnectFailure{false, "Authentication timed out"}));
}

INSTANTIATE_TEST_SUITE_P(Deliveries, SlackCallbackTest, ::testing::Values(Delivery::sessionKey));

using SlackUnconfiguredTest = SlackConnectTest;

TEST_P(SlackUnconfiguredTest, ABackEndWithoutSlackAnswersTheAppAtOnce)
{
    SlackMachine machine(server, slack.baseUrl());
    machine.manager.setCallbackTimeout(std::chrono::seconds(60));
    EXPECT_FALSE(await(machine.manager.connect(), std::chrono::seconds(5)));
    EXPECT_TRUE(machine.opened.isEmpty());
    EXPECT_EQ(machine.manager.state().kind, ConnectionState::Kind::error);
    EXPECT_TRUE(machine.manager.state().message.contains("not available on the local back end"));
    // The screen names what an administrator sets.
    EXPECT_EQ(machine.manager.lastFailure(), (ConnectFailure{true, "OVRA_SERVER_SLACK_CLIENT_ID"}));
}

INSTANTIATE_TEST_SUITE_P(Deliveries, SlackUnconfiguredTest,
                         ::testing::Values(Delivery::notConfigured));
