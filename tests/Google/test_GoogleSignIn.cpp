#include "Await.h"
#include "GoogleAuthManager.h"
#include "GoogleFixture.h"
#include "IdTokenValidator.h"
#include "Json.h"
#include "KeychainManager.h"
#include "LogCapture.h"
#include "OAuthError.h"
#include "UserSession.h"

#include <QFuture>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>
#include <QtConcurrent>
#include <algorithm>

using namespace ovra;
using namespace ovra::test;
using namespace std::chrono_literals;

namespace {

QString base64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString idToken(const QJsonObject& claims)
{
    return QStringLiteral("eyJhbGciOiJSUzI1NiJ9.") +
           base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact)) +
           QStringLiteral(".c2ln");
}

/// The browser's visit to the redirect URI: a plain request from another thread.
QByteArray visit(QUrl url)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(url.port()));
    if (!socket.waitForConnected(3000))
        return "no connection";
    socket.write("GET /?" + url.query(QUrl::FullyEncoded).toUtf8() + " HTTP/1.1\r\n\r\n");
    QByteArray answer;
    while (socket.waitForReadyRead(3000))
        answer += socket.readAll();
    return answer;
}

class GoogleSignInTest : public GoogleFixture
{
protected:
    void SetUp() override
    {
        fake.on("POST", kTokenPath, [this](const RecordedRequest&) {
            FakeAnswer answer =
                tokenAnswer(QStringLiteral("access-1"), QStringLiteral("refresh-1"));
            QJsonObject body = QJsonDocument::fromJson(answer.body).object();
            body.insert(QStringLiteral("id_token"), idToken(claims));
            answer.body = QJsonDocument(body).toJson();
            return answer;
        });
    }

    QJsonObject baseClaims(const QString& nonce) const
    {
        return {{QStringLiteral("sub"), QStringLiteral("google-sub-1")},
                {QStringLiteral("email"), QStringLiteral("ann@example.com")},
                {QStringLiteral("name"), QStringLiteral("Ann")},
                {QStringLiteral("iss"), QStringLiteral("https://accounts.google.com")},
                {QStringLiteral("aud"), kTestClientId},
                {QStringLiteral("nonce"), nonce},
                {QStringLiteral("exp"), clock.now().toSecsSinceEpoch() + 3600},
                {QStringLiteral("iat"), clock.now().toSecsSinceEpoch()}};
    }

    QUrlQuery authorization() const { return QUrlQuery(opened.last()); }

    /// The browser comes back to the redirect URI with `items` (state and code by default).
    void comeBack(QList<QPair<QString, QString>> items = {})
    {
        const QUrlQuery sent = authorization();
        if (items.isEmpty()) {
            items = {{QStringLiteral("code"), QStringLiteral("4/code+x")},
                     {QStringLiteral("state"), sent.queryItemValue(QStringLiteral("state"))}};
        }
        QUrl redirect(sent.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        QUrlQuery query;
        query.setQueryItems(items);
        redirect.setQuery(query);
        browsers.append(QtConcurrent::run(visit, redirect));
    }

    QJsonObject claims;
    QList<QUrl> opened;
    bool browserOpens = true;
    QList<QPair<GoogleAccount, OAuthTokens>> pushed;
    KeychainManager singleUser{keychain};
    AccountManager accounts{persistence, googleKeychain, center, defaults, clock};
    GoogleAuthManager auth{config,
                           tokenClient,
                           singleUser,
                           accounts,
                           center,
                           clock,
                           [this](const QUrl& url) {
                               opened.append(url);
                               claims = baseClaims(
                                   QUrlQuery(url).queryItemValue(QStringLiteral("nonce")));
                               return browserOpens;
                           },
                           [this](GoogleAccount account, OAuthTokens tokens) -> QCoro::Task<> {
                               pushed.append({account, tokens});
                               co_return;
                           }};
    QList<QFuture<QByteArray>> browsers;
};

TEST_F(GoogleSignInTest, ConnectEndToEndStoresTheAccountAndAnnouncesIt)
{
    LogCapture logs;
    QSignalSpy posted(&center, &NotificationCenter::posted);

    auto connecting = auth.connect();
    EXPECT_EQ(auth.state(), GoogleConnectionState::connecting());
    ASSERT_EQ(opened.size(), 1);
    comeBack();
    const std::optional<GoogleAccount> account = await(connecting);

    // The consent page was asked for everything the Calendar and Gmail clients use.
    const QUrlQuery sent = authorization();
    QStringList names;
    for (const auto& item : sent.queryItems())
        names.append(item.first);
    EXPECT_EQ(names,
              (QStringList{"client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                           "code_challenge_method", "access_type", "prompt", "state", "nonce"}));
    EXPECT_EQ(opened.first().path(), QStringLiteral("/o/oauth2/v2/auth"));
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded),
              QStringLiteral("openid email profile "
                             "https://www.googleapis.com/auth/calendar.readonly "
                             "https://www.googleapis.com/auth/gmail.readonly "
                             "https://www.googleapis.com/auth/gmail.compose"));

    // The code went back with the PKCE verifier and the same redirect URI.
    ASSERT_EQ(tokenRequests().size(), 1);
    const QUrlQuery form = tokenRequests().first().form();
    EXPECT_EQ(form.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded),
              QStringLiteral("4/code+x"));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("grant_type")),
              QStringLiteral("authorization_code"));
    EXPECT_EQ(PKCEChallenge::challengeFor(form.queryItemValue(QStringLiteral("code_verifier"))),
              sent.queryItemValue(QStringLiteral("code_challenge")));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
              sent.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    EXPECT_FALSE(form.hasQueryItem(QStringLiteral("client_secret")));

    ASSERT_TRUE(account);
    EXPECT_EQ(account->providerUserId, QStringLiteral("google-sub-1"));
    EXPECT_EQ(accounts.googleAccounts(), QList<GoogleAccount>{*account});
    EXPECT_EQ(googleKeychain.loadTokens(account->id)->refreshToken, QStringLiteral("refresh-1"));
    EXPECT_EQ(auth.state(), GoogleConnectionState::connected(QStringLiteral("ann@example.com")));
    ASSERT_EQ(posted.count(), 2);
    EXPECT_EQ(posted[0][0].toString(), QStringLiteral("accountDidAdd"));
    EXPECT_EQ(posted[0][1].value<GoogleAccount>(), *account);
    EXPECT_EQ(posted[1][0].toString(), QStringLiteral("googleAuthDidConnect"));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !pushed.isEmpty(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([this] { return browsers.first().isFinished(); }, 5000));
    EXPECT_TRUE(browsers.first().result().startsWith("HTTP/1.1 200 OK"));

    // Neither the state, the code nor a token reaches the log.
    for (const QString& secret : {sent.queryItemValue(QStringLiteral("state")),
                                  QStringLiteral("4/code+x"), QStringLiteral("access-1")})
        EXPECT_TRUE(logs.lines().filter(secret).isEmpty()) << secret.toStdString();
}

TEST_F(GoogleSignInTest, AForeignOrMissingStateIsIgnoredAndTheSignInGoesOn)
{
    auto connecting = auth.connect();
    comeBack({{QStringLiteral("code"), QStringLiteral("c")},
              {QStringLiteral("state"), QStringLiteral("forged")}});
    comeBack({{QStringLiteral("code"), QStringLiteral("c")}});
    comeBack({{QStringLiteral("error"), QStringLiteral("access_denied")}});
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            return std::all_of(browsers.begin(), browsers.end(),
                               [](const QFuture<QByteArray>& f) { return f.isFinished(); });
        },
        5000));
    EXPECT_EQ(auth.state(), GoogleConnectionState::connecting());
    EXPECT_TRUE(tokenRequests().isEmpty());

    comeBack();
    EXPECT_TRUE(await(connecting));
    EXPECT_EQ(auth.state().kind, GoogleConnectionState::Kind::connected);
}

TEST_F(GoogleSignInTest, WithoutAClientIdNothingIsOpenedOrSent)
{
    configValues.clear();

    EXPECT_EQ(await(auth.connect()), std::nullopt);

    EXPECT_EQ(auth.state(),
              GoogleConnectionState::error(QStringLiteral("OAuth not configured properly")));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(GoogleSignInTest, ASecondConnectEndsTheFirstQuietly)
{
    auto first = auth.connect();
    const QUrlQuery firstSent = authorization();
    auto second = auth.connect();

    EXPECT_EQ(await(first), std::nullopt);
    EXPECT_EQ(auth.state(), GoogleConnectionState::connecting());
    ASSERT_EQ(opened.size(), 2);
    EXPECT_NE(authorization().queryItemValue(QStringLiteral("state")),
              firstSent.queryItemValue(QStringLiteral("state")));

    comeBack();
    EXPECT_TRUE(await(second));
    EXPECT_EQ(auth.state().kind, GoogleConnectionState::Kind::connected);
}

TEST_F(GoogleSignInTest, ARefusedExchangeOrNoBrowserShowsTheError)
{
    fake.enqueue("POST", kTokenPath, FakeAnswer::text("{\"error\":\"invalid_grant\"}", 400));
    auto refused = auth.connect();
    comeBack();
    EXPECT_EQ(await(refused), std::nullopt);
    EXPECT_EQ(auth.state(), GoogleConnectionState::error(QStringLiteral(
                                "Token exchange failed: {\"error\":\"invalid_grant\"}")));

    // The user says no on the consent page: this sign-in's own redirect carries the error.
    auto denied = auth.connect();
    comeBack({{QStringLiteral("error"), QStringLiteral("access_denied")},
              {QStringLiteral("state"), authorization().queryItemValue(QStringLiteral("state"))}});
    EXPECT_EQ(await(denied), std::nullopt);
    EXPECT_EQ(auth.state(),
              GoogleConnectionState::error(QStringLiteral("Authorization denied: access_denied")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return browsers.last().isFinished(); }, 5000));
    EXPECT_TRUE(browsers.last().result().startsWith("HTTP/1.1 400 Bad Request"));

    // The time runs out: the listener goes with the wait.
    auth.setCallbackTimeout(50ms);
    EXPECT_EQ(await(auth.connect()), std::nullopt);
    EXPECT_EQ(auth.state(),
              GoogleConnectionState::error(QStringLiteral("Authentication timed out")));
    comeBack();
    ASSERT_TRUE(QTest::qWaitFor([this] { return browsers.last().isFinished(); }, 5000));
    EXPECT_EQ(browsers.last().result(), QByteArray("no connection"));
    EXPECT_TRUE(accounts.googleAccounts().isEmpty());
}

TEST_F(GoogleSignInTest, ABrowserThatCannotBeOpenedFailsAtOnce)
{
    browserOpens = false;
    EXPECT_EQ(await(auth.connect(), 5s), std::nullopt);
    EXPECT_EQ(auth.state(),
              GoogleConnectionState::error(QStringLiteral("Could not open the browser")));
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(GoogleSignInTest, AnAccountTheStoreCannotKeepIsNotAnnouncedAsConnected)
{
    persistence.database().exec(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON ConnectedAccountEntity "
                       "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    QSignalSpy posted(&center, &NotificationCenter::posted);

    auto connecting = auth.connect();
    comeBack();

    EXPECT_EQ(await(connecting), std::nullopt);
    EXPECT_EQ(auth.state().kind, GoogleConnectionState::Kind::error);
    EXPECT_TRUE(accounts.googleAccounts().isEmpty());
    EXPECT_EQ(posted.count(), 0);
    EXPECT_TRUE(pushed.isEmpty());
}

// A sign-in outliving its manager (the window closed meanwhile) ends without touching it,
// whether the browser's time runs out or the token answer arrives afterwards.
TEST_F(GoogleSignInTest, ASignInWhoseManagerIsGoneEndsWithoutIt)
{
    const auto makeManager = [this] {
        return std::make_unique<GoogleAuthManager>(config, tokenClient, singleUser, accounts,
                                                   center, clock, [this](const QUrl& url) {
                                                       opened.append(url);
                                                       return true;
                                                   });
    };

    auto waiting = makeManager();
    waiting->setCallbackTimeout(50ms);
    auto timedOut = waiting->connect();
    waiting.reset();
    EXPECT_EQ(await(timedOut), std::nullopt);

    // With the browser's whole time still ahead, the wait ends with its manager.
    auto abandoned = makeManager();
    auto left = abandoned->connect();
    abandoned.reset();
    EXPECT_EQ(await(left, 5s), std::nullopt);

    fake.enqueue("POST", kTokenPath, [] {
        FakeAnswer slow = FakeAnswer::text("{}", 500);
        slow.delay = 300ms;
        return slow;
    }());
    auto exchanging = makeManager();
    auto exchanged = exchanging->connect();
    comeBack();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !tokenRequests().isEmpty(); }, 5000));
    exchanging.reset();
    EXPECT_EQ(await(exchanged), std::nullopt);
    EXPECT_TRUE(accounts.googleAccounts().isEmpty());
}

// The cloud row goes only while the session the removal began in lasts: a user who signs in
// while the token is still being deleted keeps the row of the same Google account.
TEST_F(GoogleSignInTest, ARemovalTakesTheCloudRowOfItsOwnSessionOnly)
{
    for (const bool switched : {false, true}) {
        SCOPED_TRACE(switched ? "another user signed in meanwhile" : "same session");
        UserSession session;
        session.begin(QStringLiteral("ANN"));
        QStringList removed;
        GoogleAuthManager manager{config,
                                  tokenClient,
                                  singleUser,
                                  accounts,
                                  center,
                                  clock,
                                  {},
                                  {},
                                  [&](QString providerUserId) -> QCoro::Task<> {
                                      removed.append(providerUserId);
                                      co_return;
                                  },
                                  &session};
        const GoogleAccount account = await(accounts.addOrUpdateAccount(
            QStringLiteral("google-sub-1"), QStringLiteral("ann@example.com"), {},
            tokensExpiringIn(3600)));
        keychain.answersLater = true;
        auto removing = manager.removeAccount(account.id);
        if (switched)
            session.begin(QStringLiteral("BEN"));
        await(removing);
        keychain.answersLater = false;
        EXPECT_TRUE(accounts.googleAccounts().isEmpty());
        EXPECT_EQ(removed, switched ? QStringList() : QStringList{QStringLiteral("google-sub-1")});
    }
}

TEST_F(GoogleSignInTest, StartsConnectedWhenAnAccountIsStored)
{
    EXPECT_EQ(auth.state(), GoogleConnectionState::disconnected());
    test::await(accounts.addOrUpdateAccount(QStringLiteral("sub"), QStringLiteral("bo@example.com"),
                                            {}, tokensExpiringIn(3600)));

    GoogleAuthManager restarted{
        config, tokenClient, singleUser, accounts, center, clock, [](const QUrl&) { return true; }};

    EXPECT_EQ(restarted.state(),
              GoogleConnectionState::connected(QStringLiteral("bo@example.com")));
    test::await(accounts.removeAllLocalAccounts());
    EXPECT_EQ(restarted.state(), GoogleConnectionState::disconnected());
}

class IdTokenChecks : public GoogleFixture
{
protected:
    QJsonObject valid() const
    {
        return {{QStringLiteral("sub"), QStringLiteral("s")},
                {QStringLiteral("iss"), QStringLiteral("accounts.google.com")},
                {QStringLiteral("aud"), kTestClientId},
                {QStringLiteral("nonce"), QStringLiteral("n-1")}};
    }
    QJsonObject with(const QString& key, const QJsonValue& value) const
    {
        QJsonObject o = valid();
        if (value.isUndefined())
            o.remove(key);
        else
            o.insert(key, value);
        return o;
    }

    IdTokenValidator validator{config, clock};
};

TEST_F(IdTokenChecks, EachClaimIsCheckedInTurn)
{
    using C = OAuthError::Case;
    const qint64 now = clock.now().toSecsSinceEpoch();
    struct Case
    {
        const char* name;
        QJsonObject claims;
        std::optional<C> error; // none: accepted
    };
    const QList<Case> cases{
        {"valid", valid(), std::nullopt},
        {"issuer with scheme", with("iss", "https://accounts.google.com"), std::nullopt},
        {"other issuer", with("iss", "https://evil.example"), C::invalidIssuer},
        {"no issuer", with("iss", QJsonValue::Undefined), C::invalidIssuer},
        {"other audience", with("aud", "someone-else"), C::invalidAudience},
        {"no audience", with("aud", QJsonValue::Undefined), C::invalidAudience},
        {"other azp", with("azp", "someone-else"), C::invalidAudience},
        {"matching azp", with("azp", kTestClientId), std::nullopt},
        {"other nonce", with("nonce", "n-2"), C::nonceMismatch},
        {"no nonce", with("nonce", QJsonValue::Undefined), C::nonceMismatch},
        {"expired 30 s ago", with("exp", now - 30), std::nullopt},
        {"expired 61 s ago", with("exp", now - 61), C::idTokenExpired},
        {"issued 59 s ahead", with("iat", now + 59), std::nullopt},
        {"issued 61 s ahead", with("iat", now + 61), C::invalidIdToken},
        {"url-safe payload", with("name", ">>>???"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = [&]() -> std::optional<C> {
            try {
                validator.validate(idToken(c.claims), QStringLiteral("n-1"));
                return std::nullopt;
            } catch (const OAuthError& e) {
                return e.errorCase();
            }
        }();
        EXPECT_EQ(outcome, c.error);
    }
    EXPECT_EQ(validator.validate(idToken(with("name", ">>>???")), QStringLiteral("n-1")).name,
              QStringLiteral(">>>???"));
}

TEST_F(IdTokenChecks, MalformedTokensAreRefused)
{
    EXPECT_THROW(validator.validate(QStringLiteral("only-one-piece"), std::nullopt), OAuthError);
    EXPECT_THROW(validator.validate(QStringLiteral("a.!!!.c"), std::nullopt), OAuthError);
    EXPECT_THROW(validator.validate(idToken(with("aud", QJsonArray{kTestClientId})), std::nullopt),
                 DecodeError);
    EXPECT_THROW(validator.validate(idToken(with("sub", QJsonValue::Undefined)), std::nullopt),
                 DecodeError);
}

} // namespace
