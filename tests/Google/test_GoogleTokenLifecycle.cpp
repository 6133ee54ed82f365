#include "Await.h"
#include "GoogleAuthManager.h"
#include "GoogleFixture.h"
#include "KeychainManager.h"
#include "OAuthError.h"

#include <QSignalSpy>
#include <QTest>

using namespace ovra;
using namespace ovra::test;

namespace {

const QString kService = QStringLiteral("com.ovra.google.oauth");

/// The single-user token set of earlier versions, kept beside the per-account items.
class GoogleTokenLifecycleTest : public GoogleFixture
{
protected:
    void storeSingleUser(const OAuthTokens& tokens)
    {
        singleUser.saveTokens(tokens);
        keychain.save(kService, QStringLiteral("user_info"),
                      R"({"id":"1","email":"old@example.com"})");
    }

    GoogleAuthManager makeAuth()
    {
        return GoogleAuthManager{config,
                                 tokenClient,
                                 singleUser,
                                 accounts,
                                 center,
                                 clock,
                                 [](const QUrl&) { return true; }};
    }

    KeychainManager singleUser{keychain};
    AccountManager accounts{persistence, googleKeychain, center, defaults, clock};
};

TEST_F(GoogleTokenLifecycleTest, StartUpStateFollowsTheStoredSet)
{
    struct Case
    {
        const char* name;
        std::optional<OAuthTokens> tokens;
        bool withUser;
        bool connected;
    };
    const QList<Case> cases{
        {"expired with refresh token", tokensExpiringIn(-10), true, true},
        {"expired without refresh token", tokensExpiringIn(-10, std::nullopt), true, false},
        {"valid without refresh token", tokensExpiringIn(120, std::nullopt), true, true},
        {"tokens without user", tokensExpiringIn(3600), false, false},
        {"nothing", std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keychain.removeAll(kService);
        if (c.tokens)
            singleUser.saveTokens(*c.tokens);
        if (c.withUser)
            keychain.save(kService, QStringLiteral("user_info"),
                          R"({"id":"1","email":"old@example.com"})");

        const GoogleAuthManager auth = makeAuth();

        EXPECT_EQ(auth.state(),
                  c.connected ? GoogleConnectionState::connected(QStringLiteral("old@example.com"))
                              : GoogleConnectionState::disconnected());
    }
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(GoogleTokenLifecycleTest, SingleUserTokenIsRefreshedWithinTheMargin)
{
    GoogleAuthManager auth = makeAuth();
    storeSingleUser(tokensExpiringIn(61));
    EXPECT_EQ(await(auth.validAccessToken()), QStringLiteral("a-1"));

    storeSingleUser(tokensExpiringIn(59));
    fake.enqueue("POST", kTokenPath, tokenAnswer(QStringLiteral("a-2")));
    EXPECT_EQ(await(auth.validAccessToken()), QStringLiteral("a-2"));
    EXPECT_EQ(singleUser.loadTokens()->refreshToken, QStringLiteral("r-1"));
    EXPECT_EQ(tokenRequests().size(), 1);

    keychain.removeAll(kService);
    auto none = failureOf<OAuthError>(auth.validAccessToken());
    ASSERT_TRUE(none);
    EXPECT_EQ(none->errorCase(), OAuthError::Case::notAuthenticated);
}

TEST_F(GoogleTokenLifecycleTest, DisconnectRevokesBothTokensAndKeepsTheAccounts)
{
    const GoogleAccount account = test::await(
        accounts.addOrUpdateAccount(QStringLiteral("sub"), {}, {}, tokensExpiringIn(3600)));
    storeSingleUser(tokensExpiringIn(3600));
    fake.on("POST", kRevokePath, FakeAnswer::text("", 503));
    GoogleAuthManager auth = makeAuth();
    QSignalSpy posted(&center, &NotificationCenter::posted);

    await(auth.disconnect());

    const QList<RecordedRequest> revoked = fake.requests("POST", kRevokePath);
    ASSERT_EQ(revoked.size(), 2);
    EXPECT_EQ(revoked[0].form().queryItemValue(QStringLiteral("token")), QStringLiteral("a-1"));
    EXPECT_EQ(revoked[1].form().queryItemValue(QStringLiteral("token")), QStringLiteral("r-1"));
    EXPECT_EQ(singleUser.loadTokens(), std::nullopt);
    EXPECT_EQ(singleUser.loadUserInfo(), std::nullopt);
    EXPECT_EQ(auth.state(), GoogleConnectionState::disconnected());
    ASSERT_EQ(posted.count(), 1);
    EXPECT_EQ(posted[0][0].toString(), QStringLiteral("googleAuthDidDisconnect"));
    EXPECT_TRUE(googleKeychain.loadTokens(account.id));

    // With nothing stored there is nothing to revoke.
    await(auth.disconnect());
    EXPECT_EQ(fake.requests("POST", kRevokePath).size(), 2);
    EXPECT_EQ(posted.count(), 2);
}

// Signing out is not lost when the manager goes while Google is still being told.
TEST_F(GoogleTokenLifecycleTest, ADisconnectWhoseManagerIsGoneStillLeavesNoTokens)
{
    storeSingleUser(tokensExpiringIn(3600));
    FakeAnswer slow = FakeAnswer::text("", 200);
    slow.delay = std::chrono::milliseconds(300);
    fake.on("POST", kRevokePath, slow);
    auto auth = std::make_unique<GoogleAuthManager>(
        config, tokenClient, singleUser, accounts, center, clock, [](const QUrl&) { return true; });

    auto disconnecting = auth->disconnect();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !fake.requests().isEmpty(); }, 5000));
    auth.reset();
    await(disconnecting);

    EXPECT_EQ(singleUser.loadTokens(), std::nullopt);
    EXPECT_EQ(singleUser.loadUserInfo(), std::nullopt);
}

} // namespace
