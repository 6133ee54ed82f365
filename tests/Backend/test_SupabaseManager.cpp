#include "SupabaseManager.h"

#include "AccountsSyncHooks.h"
#include "Await.h"
#include "BackendKit.h"
#include "LogCapture.h"
#include "ServerFixture.h"
#include "StreakSyncHooks.h"
#include "SupabaseAuth.h"
#include "SupabaseError.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using ovra::AuthChangeEvent;
using ovra::SupabaseManager;
using ovra::test::await;

namespace {

// Records the calls the manager makes around sign-in and sign-out.
class RecordingHooks : public ovra::AccountsSyncHooks, public ovra::StreakSyncHooks
{
public:
    explicit RecordingHooks(const SupabaseManager*& manager) : m_manager(manager) {}

    QCoro::Task<> syncFromCloud() override { co_return calls.append("syncFromCloud"); }
    QCoro::Task<> startRealtimeSync() override { co_return calls.append("startRealtimeSync"); }
    QCoro::Task<> reloadAfterSignIn() override { co_return calls.append("reloadAfterSignIn"); }
    QCoro::Task<WipeResult> clearLocalData() override
    {
        calls.append("clearLocalData");
        authenticatedWhileClearing = m_manager->isAuthenticated();
        scopeActiveWhileClearing = m_manager->session().current().isActive();
        co_return WipeResult{};
    }
    QCoro::Task<> stopRealtimeSync() override { co_return calls.append("stopRealtimeSync"); }
    QCoro::Task<> fetchStreak() override { co_return calls.append("fetchStreak"); }
    void resetForSignOut() override { calls.append("resetForSignOut"); }

    QStringList calls;
    bool authenticatedWhileClearing = false;
    bool scopeActiveWhileClearing = true;

private:
    const SupabaseManager*& m_manager;
};

class SupabaseManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server->isRunning()); }

    /// A manager as the app builds it, with the recording hooks, after its first event.
    std::unique_ptr<SupabaseManager> start()
    {
        auto manager = kit.manager(server->baseUrl(), server->anonKey());
        current = manager.get();
        manager->setAccountsSync(&hooks);
        manager->setStreakSync(&hooks);
        handled = std::make_unique<QSignalSpy>(manager.get(), &SupabaseManager::authEventHandled);
        EXPECT_TRUE(waitForHandled(AuthChangeEvent::InitialSession));
        return manager;
    }

    bool waitForHandled(AuthChangeEvent event)
    {
        return QTest::qWaitFor([&] {
            for (const auto& args : *handled) {
                if (args.at(0).value<AuthChangeEvent>() == event)
                    return true;
            }
            return false;
        });
    }

    std::unique_ptr<ovra::test::ServerFixture> server =
        std::make_unique<ovra::test::ServerFixture>();
    ovra::test::BackendKit kit;
    const SupabaseManager* current = nullptr;
    RecordingHooks hooks{current};
    std::unique_ptr<QSignalSpy> handled;
    const QString email = QStringLiteral("jane.doe@example.com");
    const QString password = QStringLiteral("correct horse");
};

TEST_F(SupabaseManagerTest, StartWithoutStoredSessionStaysSignedOut)
{
    ovra::test::LogCapture logs;
    auto manager = start();
    EXPECT_FALSE(manager->isAuthenticated());
    EXPECT_TRUE(manager->currentUserId().isEmpty());
    const QStringList expected{
        QStringLiteral("[SupabaseManager] Auth event: initialSession, session: nil"),
        QStringLiteral("[SupabaseManager] Handling initialSession event"),
        QStringLiteral(
            "[SupabaseManager] initialSession but session is nil - no authenticated user")};
    EXPECT_EQ(logs.lines().filter(QStringLiteral("initialSession")), expected);
    EXPECT_TRUE(hooks.calls.isEmpty());
}

TEST_F(SupabaseManagerTest, SignInRunsTheCloudStepsAndSignOutWipesBeforeTheFlagDrops)
{
    auto manager = start();
    server->signUp(email, password);
    await(manager->signIn(email, password));
    EXPECT_TRUE(manager->isAuthenticated());
    ASSERT_TRUE(waitForHandled(AuthChangeEvent::SignedIn));
    const ovra::SessionScope scope = manager->session().current();
    EXPECT_TRUE(scope.isActive());
    EXPECT_EQ(scope.userId(), manager->currentUserId());
    // Only the signed-in event runs the cloud steps: one pull, one realtime binding, one streak.
    EXPECT_EQ(hooks.calls.count(QStringLiteral("syncFromCloud")), 1);
    EXPECT_EQ(hooks.calls.count(QStringLiteral("startRealtimeSync")), 1);
    EXPECT_EQ(hooks.calls.count(QStringLiteral("fetchStreak")), 1);
    EXPECT_LT(hooks.calls.indexOf(QStringLiteral("reloadAfterSignIn")),
              hooks.calls.indexOf(QStringLiteral("fetchStreak")));

    hooks.calls.clear();
    await(manager->client().auth().signOut());
    ASSERT_TRUE(waitForHandled(AuthChangeEvent::SignedOut));
    const QStringList expected{QStringLiteral("clearLocalData"), QStringLiteral("resetForSignOut"),
                               QStringLiteral("stopRealtimeSync")};
    EXPECT_EQ(hooks.calls, expected);
    EXPECT_TRUE(hooks.authenticatedWhileClearing);
    // Cancel, then wipe: the session's work has ended before its data goes.
    EXPECT_FALSE(hooks.scopeActiveWhileClearing);
    EXPECT_FALSE(scope.isActive());
    EXPECT_FALSE(manager->isAuthenticated());
    EXPECT_FALSE(manager->currentUser().has_value());
}

TEST_F(SupabaseManagerTest, ARestartFindsTheUserSignedInAndSyncsAgain)
{
    QString userId;
    {
        auto manager = start();
        await(manager->signUp(email, password));
        ASSERT_TRUE(waitForHandled(AuthChangeEvent::SignedIn));
        userId = manager->currentUserId();
    }
    hooks.calls.clear();
    auto restarted = start();
    EXPECT_TRUE(restarted->isAuthenticated());
    EXPECT_EQ(restarted->currentUserId(), userId);
    EXPECT_TRUE(hooks.calls.contains(QStringLiteral("syncFromCloud")));
    EXPECT_TRUE(hooks.calls.contains(QStringLiteral("fetchStreak")));
}

TEST_F(SupabaseManagerTest, TokenRefreshAndFailedSignInChangeNothing)
{
    auto manager = start();
    await(manager->signUp(email, password));
    ASSERT_TRUE(waitForHandled(AuthChangeEvent::SignedIn));
    const QString userId = manager->currentUserId();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return hooks.calls.count(QStringLiteral("reloadAfterSignIn")) == 1; }));
    const QStringList before = hooks.calls;

    await(manager->client().auth().refreshSession());
    ASSERT_TRUE(waitForHandled(AuthChangeEvent::TokenRefreshed));
    EXPECT_EQ(hooks.calls, before);

    EXPECT_TRUE(ovra::test::failureOf<ovra::SupabaseError>(
                    manager->signIn(email, QStringLiteral("wrong horse")))
                    .has_value());
    EXPECT_TRUE(manager->isAuthenticated());
    EXPECT_EQ(manager->currentUserId(), userId);
}

TEST_F(SupabaseManagerTest, LogsNeverCarryTheAddressOrTheTokens)
{
    ovra::test::LogCapture logs;
    auto manager = start();
    await(manager->signUp(email, password));
    ASSERT_TRUE(waitForHandled(AuthChangeEvent::SignedIn));
    await(manager->signIn(email, password));
    const auto session = manager->client().auth().currentSession();
    ASSERT_TRUE(session.has_value());
    EXPECT_TRUE(logs.contains(QStringLiteral("[SupabaseManager] Attempting sign in for ")));
    for (const QString& line : logs.lines()) {
        EXPECT_FALSE(line.contains(email)) << line.toStdString();
        EXPECT_FALSE(line.contains(session->accessToken)) << line.toStdString();
        EXPECT_FALSE(line.contains(session->refreshToken)) << line.toStdString();
        EXPECT_FALSE(line.contains(password)) << line.toStdString();
    }
}

// Sign-up that waits for confirmation writes no profile; the first sign-in creates it, so later
// writes to the row (onboarding) find it.
TEST(SupabaseManagerProfile, ConfirmedUserGetsTheProfileRowAtFirstSignIn)
{
    ovra::test::ServerFixture::Options options;
    options.requireConfirmation = true;
    ovra::test::ServerFixture server(options);
    ovra::test::BackendKit kit;
    auto manager = kit.manager(server.baseUrl(), server.anonKey());
    QSignalSpy handled(manager.get(), &SupabaseManager::authEventHandled);
    const QString email = QStringLiteral("later@example.com");

    EXPECT_EQ(await(manager->signUp(email, QStringLiteral("correct horse"))),
              SupabaseManager::SignUpResult::NeedsEmailConfirmation);
    EXPECT_FALSE(manager->isAuthenticated());
    const QUrl link = server.confirmationLink(email);
    ASSERT_FALSE(link.isEmpty());
    server.request("GET", link.path() + QLatin1Char('?') + link.query());

    await(manager->signIn(email, QStringLiteral("correct horse")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.size() >= 2; }));
    const QJsonArray rows = await(manager->client()
                                      .from(QStringLiteral("users"))
                                      .select(QStringLiteral("id,email"))
                                      .execute());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][QStringLiteral("email")], email);
    EXPECT_EQ(rows[0][QStringLiteral("id")].toString().toUpper(), manager->currentUserId());
}

} // namespace

TEST_F(SupabaseManagerTest, ASessionTheKeychainRefusesIsAnErrorTheUserSees)
{
    auto manager = start();
    await(manager->signUp(email, password));
    ASSERT_TRUE(waitForHandled(AuthChangeEvent::SignedIn));
    EXPECT_TRUE(manager->sessionStorageError().isEmpty());

    QSignalSpy changed(manager.get(), &SupabaseManager::sessionStorageErrorChanged);
    kit.keychain.setFailing(true);
    await(manager->client().auth().refreshSession());
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(manager->sessionStorageError().startsWith(
        QStringLiteral("Your sign-in was not saved in your keyring")));
    // Still signed in for this run.
    EXPECT_TRUE(manager->isAuthenticated());

    kit.keychain.setFailing(false);
    await(manager->client().auth().refreshSession());
    EXPECT_TRUE(manager->sessionStorageError().isEmpty());
}
