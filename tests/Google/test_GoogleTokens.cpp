#include "Await.h"
#include "GoogleFixture.h"
#include "Json.h"
#include "OAuthError.h"

#include <QJsonDocument>
#include <QUrlQuery>

using namespace ovra;
using namespace ovra::test;

namespace {

/// A keychain whose writes can be made to fail while reads still work.
class RefusingKeychain : public InMemoryKeychain
{
public:
    void save(const QString& service, const QString& account, const QByteArray& data) override
    {
        if (refuseSaves)
            throw KeychainError(QStringLiteral("refused"));
        InMemoryKeychain::save(service, account, data);
    }
    bool refuseSaves = false;
};

class GoogleTokensTest : public GoogleFixture
{
protected:
    QUuid account = QUuid::createUuid();
};

TEST_F(GoogleTokensTest, ItemIsKeyedByAccountAndHoldsTheSetAsJson)
{
    const OAuthTokens tokens = tokensExpiringIn(3600, std::nullopt);
    test::await(googleKeychain.saveTokens(tokens, account));

    const QString name = GoogleKeychainManager::accountName(account);
    EXPECT_EQ(name, QStringLiteral("google:") + account.toString(QUuid::WithoutBraces).toUpper() +
                        QStringLiteral(":tokens"));
    const QJsonObject stored =
        json::parseObject(*keychain.load(QStringLiteral("com.ovra.google.oauth"), name));
    EXPECT_FALSE(stored.contains(QStringLiteral("refreshToken")));
    EXPECT_DOUBLE_EQ(stored.value(QStringLiteral("expiresAt")).toDouble(),
                     double(tokens.expiresAt.toSecsSinceEpoch()) - json::kReferenceEpochOffset);
    EXPECT_EQ(googleKeychain.loadTokens(account), tokens);
    EXPECT_EQ(googleKeychain.loadTokens(QUuid::createUuid()), std::nullopt);
}

TEST_F(GoogleTokensTest, ANewSetReplacesTheOldInPlaceSoAFailedWriteKeepsIt)
{
    RefusingKeychain store;
    GoogleKeychainManager manager{store, tokenClient};
    const OAuthTokens first = tokensExpiringIn(3600);
    test::await(manager.saveTokens(first, account));

    store.refuseSaves = true;
    EXPECT_THROW(test::await(manager.saveTokens(tokensExpiringIn(7200), account)), KeychainError);
    EXPECT_EQ(manager.loadTokens(account), first);
}

TEST_F(GoogleTokensTest, RefreshesOnlyWithinTheSixtySecondMargin)
{
    struct Case
    {
        qint64 secondsLeft;
        bool refreshed;
    };
    for (const Case c : {Case{61, false}, Case{60, true}, Case{59, true}, Case{-3600, true}}) {
        SCOPED_TRACE(c.secondsLeft);
        const qsizetype before = tokenRequests().size();
        test::await(googleKeychain.saveTokens(tokensExpiringIn(c.secondsLeft), account));
        fake.enqueue("POST", kTokenPath, tokenAnswer(QStringLiteral("a-new")));

        const QString token = await(googleKeychain.validAccessToken(account));

        EXPECT_EQ(token, c.refreshed ? QStringLiteral("a-new") : QStringLiteral("a-1"));
        EXPECT_EQ(tokenRequests().size() - before, c.refreshed ? 1 : 0);
        if (c.refreshed) {
            const OAuthTokens saved = *googleKeychain.loadTokens(account);
            EXPECT_EQ(saved.accessToken, QStringLiteral("a-new"));
            EXPECT_EQ(saved.expiresAt, clock.now().addSecs(3600));
            // The answer brought no refresh token, so the one sent stays.
            EXPECT_EQ(saved.refreshToken, QStringLiteral("r-1"));
        }
    }
}

TEST_F(GoogleTokensTest, RefreshSendsTheFormAndTakesANewRefreshToken)
{
    test::await(googleKeychain.saveTokens(tokensExpiringIn(0, QStringLiteral("r+/=&1")), account));
    fake.enqueue("POST", kTokenPath, tokenAnswer(QStringLiteral("a-2"), QStringLiteral("r-2")));

    await(googleKeychain.validAccessToken(account));

    ASSERT_EQ(tokenRequests().size(), 1);
    const RecordedRequest sent = tokenRequests().first();
    EXPECT_EQ(sent.header("Content-Type"), "application/x-www-form-urlencoded");
    const QUrlQuery form = sent.form();
    EXPECT_EQ(form.queryItems().size(), 3);
    EXPECT_EQ(form.queryItemValue(QStringLiteral("client_id")), kTestClientId);
    EXPECT_EQ(form.queryItemValue(QStringLiteral("grant_type")), QStringLiteral("refresh_token"));
    // Reserved characters of a token arrive as themselves.
    EXPECT_EQ(form.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded),
              QStringLiteral("r+/=&1"));
    EXPECT_EQ(googleKeychain.loadTokens(account)->refreshToken, QStringLiteral("r-2"));

    configValues.insert(QStringLiteral("GOOGLE_CLIENT_SECRET"), QStringLiteral("s3cret"));
    clock.advance(7200);
    fake.enqueue("POST", kTokenPath, tokenAnswer(QStringLiteral("a-3")));
    await(googleKeychain.validAccessToken(account));
    const QUrlQuery second = tokenRequests().last().form();
    EXPECT_EQ(second.queryItems().size(), 4);
    EXPECT_EQ(second.queryItemValue(QStringLiteral("client_secret")), QStringLiteral("s3cret"));
}

TEST_F(GoogleTokensTest, FailedRefreshesLeaveTheStoredSetAndTellAuthFromTransient)
{
    struct Case
    {
        const char* name;
        FakeAnswer answer;
        std::optional<ErrorKind> oauthKind; // none: a decoding error
    };
    const QList<Case> cases{
        {"revoked refresh token", FakeAnswer::text("{\"error\":\"invalid_grant\"}", 400),
         ErrorKind::Auth},
        {"empty refusal", FakeAnswer::text("", 401), ErrorKind::Auth},
        {"server trouble", FakeAnswer::text("busy", 503), ErrorKind::Network},
        {"rate limited", FakeAnswer::text("slow down", 429), ErrorKind::Network},
        {"no expires_in", FakeAnswer::text("{\"access_token\":\"x\",\"token_type\":\"Bearer\"}"),
         std::nullopt},
    };
    const OAuthTokens stored = tokensExpiringIn(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::await(googleKeychain.saveTokens(stored, account));
        fake.enqueue("POST", kTokenPath, c.answer);

        const auto outcome = outcomeOf(googleKeychain.validAccessToken(account));

        ASSERT_TRUE(outcome.error);
        if (c.oauthKind) {
            const auto error = outcome.errorAs<OAuthError>();
            ASSERT_TRUE(error);
            EXPECT_EQ(error->errorCase(), OAuthError::Case::tokenRefreshFailed);
            EXPECT_EQ(error->errorKind(), *c.oauthKind);
            EXPECT_EQ(error->errorDescription(),
                      QStringLiteral("Token refresh failed: ") + QString::fromUtf8(c.answer.body));
        } else {
            EXPECT_TRUE(outcome.errorAs<DecodeError>());
        }
        EXPECT_EQ(googleKeychain.loadTokens(account), stored);
    }
}

TEST_F(GoogleTokensTest, MissingTokensAndMissingRefreshTokenFailWithoutARequest)
{
    auto none = failureOf<OAuthError>(googleKeychain.validAccessToken(account));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->errorCase(), OAuthError::Case::notAuthenticated);

    test::await(googleKeychain.saveTokens(tokensExpiringIn(30, std::nullopt), account));
    auto noRefresh = failureOf<OAuthError>(googleKeychain.validAccessToken(account));
    ASSERT_TRUE(noRefresh);
    EXPECT_EQ(noRefresh->errorCase(), OAuthError::Case::noRefreshToken);
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(GoogleTokensTest, AnAccountRemovedDuringARefreshDoesNotGetItsTokensBack)
{
    test::await(googleKeychain.saveTokens(tokensExpiringIn(0), account));
    FakeAnswer slow = tokenAnswer(QStringLiteral("a-late"));
    slow.delay = std::chrono::milliseconds(200);
    fake.enqueue("POST", kTokenPath, slow);

    auto task = googleKeychain.validAccessToken(account);
    test::await(googleKeychain.deleteTokens(account));
    auto error = failureOf<OAuthError>(std::move(task));

    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), OAuthError::Case::notAuthenticated);
    EXPECT_EQ(googleKeychain.loadTokens(account), std::nullopt);
}

} // namespace
