// Accounts of ovra-server over raw HTTP: sign-up with and without confirmation, the password and
// refresh grants, sign-out, token checks, and the page a recovery mail links to.
#include "ServerFixture.h"

#include "JwtCodec.h"
#include "LogCapture.h"
#include "MailOutbox.h"
#include "PasswordHasher.h"
#include "Sqlite.h"
#include "ThreadCpuTimer.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <optional>

using ovra::test::ServerFixture;

namespace {
QJsonDocument body(const QJsonObject& o)
{
    return QJsonDocument(o);
}

QString errorCode(const ServerFixture::Reply& reply)
{
    return reply.object().value("error_code").toString();
}

ServerFixture::Reply refresh(ServerFixture& server, const QString& token)
{
    return server.request("POST", "/auth/v1/token?grant_type=refresh_token",
                          body({{"refresh_token", token}}));
}

QByteArray headerOf(const ServerFixture::Reply& reply, const QByteArray& name)
{
    for (const auto& [key, value] : reply.headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

/// The first web address in the newest mail.
QUrl mailedLink(ServerFixture& server)
{
    static const QRegularExpression link(QStringLiteral("(https?://\\S+)"));
    const QStringList mails = server.server().outbox().messages();
    return mails.isEmpty() ? QUrl() : QUrl(link.match(mails.last()).captured(1));
}

bool signsIn(ServerFixture& server, const QString& email, const QString& password)
{
    return server.signIn(email, password).contains("access_token");
}

/// A person's browser on the page a recovery mail links to: no key, the page's cookie, and its
/// form sent back as a browser would (hidden fields as they came, spaces as "+").
class ResetPageBrowser
{
public:
    ResetPageBrowser(ServerFixture& server, QUrl link) : m_server(server), m_link(std::move(link))
    {}

    ServerFixture::Reply open()
    {
        const auto reply = send("GET", m_link.path() + '?' + m_link.query(QUrl::FullyEncoded), {});
        const QByteArray setCookie = headerOf(reply, "Set-Cookie");
        if (!setCookie.isEmpty())
            m_cookie = setCookie.left(setCookie.indexOf(';'));
        readForm(reply.body);
        return reply;
    }

    /// Sends the last form shown, its two password fields filled in, `leftOut` not sent.
    ServerFixture::Reply submit(const QString& password, const QString& again,
                                const QString& leftOut = {})
    {
        QByteArray form;
        const auto add = [&](const QString& name, const QString& value) {
            if (name == leftOut)
                return;
            form += (form.isEmpty() ? "" : "&") + name.toUtf8() + '=' +
                    QUrl::toPercentEncoding(value).replace("%20", "+");
        };
        for (const auto& [name, value] : m_hidden)
            add(name, value);
        add(m_passwordFields.value(0), password);
        add(m_passwordFields.value(1), again);
        const auto reply = send("POST", m_action, form);
        readForm(reply.body);
        return reply;
    }

    int passwordFields() const { return int(m_passwordFields.size()); }
    /// "name=value" as the Cookie header sends it; empty sends none.
    void setCookie(const QByteArray& cookie) { m_cookie = cookie; }

private:
    ServerFixture::Reply send(const QByteArray& method, const QString& target,
                              const QByteArray& form)
    {
        QList<QPair<QByteArray, QByteArray>> headers{{"apikey", ""}, {"Authorization", ""}};
        if (!m_cookie.isEmpty())
            headers.append({QByteArray("Cookie"), m_cookie});
        if (method == "POST")
            headers.append({QByteArray("Content-Type"), "application/x-www-form-urlencoded"});
        return m_server.requestText(method, target, form, {}, headers);
    }

    // Keeps the last form seen: a page without one leaves it to be sent again.
    void readForm(const QByteArray& html)
    {
        static const QRegularExpression action(QStringLiteral("<form[^>]* action=\"([^\"]*)\""));
        static const QRegularExpression input(QStringLiteral("<input[^>]*>"));
        static const QRegularExpression attribute(QStringLiteral("(\\w+)=\"([^\"]*)\""));
        const QString page = QString::fromUtf8(html);
        const auto form = action.match(page);
        if (!form.hasMatch())
            return;
        m_action = form.captured(1);
        m_hidden.clear();
        m_passwordFields.clear();
        for (const auto& field : input.globalMatch(page)) {
            QHash<QString, QString> attributes;
            for (const auto& a : attribute.globalMatch(field.captured(0)))
                attributes.insert(a.captured(1), a.captured(2));
            if (attributes.value("type") == "hidden")
                m_hidden.append({attributes.value("name"), attributes.value("value")});
            else if (attributes.value("type") == "password")
                m_passwordFields.append(attributes.value("name"));
        }
    }

    ServerFixture& m_server;
    QUrl m_link;
    QByteArray m_cookie;
    QString m_action;
    QList<QPair<QString, QString>> m_hidden;
    QStringList m_passwordFields;
};
} // namespace

TEST(ServerAuth, SignUpWithoutConfirmationReturnsASessionForTheUser)
{
    ServerFixture server;
    ASSERT_TRUE(server.isRunning());
    const QJsonObject session = server.signUp("Ada@Example.com", "secret-pass");
    EXPECT_EQ(session.value("token_type").toString(), "bearer");
    EXPECT_EQ(session.value("expires_in").toInt(), 3600);
    EXPECT_FALSE(session.value("refresh_token").toString().isEmpty());
    const QJsonObject user = session.value("user").toObject();
    EXPECT_EQ(user.value("email").toString(), "ada@example.com");

    const auto me =
        server.request("GET", "/auth/v1/user", {}, session.value("access_token").toString());
    EXPECT_EQ(me.status, 200);
    EXPECT_EQ(me.object().value("id"), user.value("id"));
    EXPECT_EQ(me.object().value("role").toString(), "authenticated");

    const QJsonObject again = server.signIn("ada@example.com", "secret-pass");
    EXPECT_EQ(again.value("user").toObject().value("id"), user.value("id"));
}

TEST(ServerAuth, SignUpWithConfirmationWaitsForTheMailedLink)
{
    ServerFixture server(ServerFixture::Options{.requireConfirmation = true});
    const QJsonObject answer = server.signUp("grace@example.com", "secret-pass");
    EXPECT_FALSE(answer.contains("access_token"));
    EXPECT_EQ(answer.value("email").toString(), "grace@example.com");
    EXPECT_TRUE(answer.contains("confirmation_sent_at"));

    const auto early =
        server.request("POST", "/auth/v1/token?grant_type=password",
                       body({{"email", "grace@example.com"}, {"password", "secret-pass"}}));
    EXPECT_EQ(early.status, 400);
    EXPECT_EQ(errorCode(early), "email_not_confirmed");
    EXPECT_EQ(early.object().value("msg").toString(), "Email not confirmed");

    const QUrl link = server.confirmationLink("grace@example.com");
    ASSERT_TRUE(link.isValid());
    // Opened in a browser: no apikey, no Authorization.
    const auto confirm = server.request("GET", link.path() + "?" + link.query(QUrl::FullyEncoded),
                                        {}, {}, {{"apikey", ""}, {"Authorization", ""}});
    EXPECT_EQ(confirm.status, 200) << confirm.body.constData();
    // The link works once.
    EXPECT_EQ(server.request("GET", link.path() + "?" + link.query(QUrl::FullyEncoded)).status,
              403);
    EXPECT_TRUE(server.signIn("grace@example.com", "secret-pass").contains("access_token"));
}

TEST(ServerAuth, RefusedRequestsCarryTheErrorCodeAndMessage)
{
    ServerFixture server;
    server.signUp("ada@example.com", "secret-pass");
    struct Case
    {
        const char* name;
        QString path;
        QJsonObject body;
        int status;
        QString code;
        QString message;
    };
    const QString signup = "/auth/v1/signup";
    const QString grant = "/auth/v1/token?grant_type=password";
    const QList<Case> cases{
        {"wrong password",
         grant,
         {{"email", "ada@example.com"}, {"password", "nope-nope"}},
         400,
         "invalid_credentials",
         "Invalid login credentials"},
        {"unknown address",
         grant,
         {{"email", "bob@example.com"}, {"password", "secret-pass"}},
         400,
         "invalid_credentials",
         "Invalid login credentials"},
        {"weak password",
         signup,
         {{"email", "bob@example.com"}, {"password", "abc"}},
         422,
         "weak_password",
         "Password should be at least 6 characters."},
        {"existing user",
         signup,
         {{"email", "ADA@example.com"}, {"password", "secret-pass"}},
         422,
         "user_already_exists",
         "User already registered"},
        {"malformed address",
         signup,
         {{"email", "not-an-address"}, {"password", "secret-pass"}},
         400,
         "validation_failed",
         "Unable to validate email address: invalid format"},
        {"unknown grant", "/auth/v1/token?grant_type=magic", {}, 400, "unsupported_grant_type", {}},
    };
    for (const QString& path : {QStringLiteral("/auth/v1/recover"), signup, grant}) {
        const auto reply =
            server.request("POST", path, {}, {}, {{"Content-Type", "application/json"}});
        EXPECT_EQ(reply.status, 400) << qPrintable(path);
        EXPECT_EQ(errorCode(reply), "bad_json") << qPrintable(path);
    }
    for (const Case& c : cases) {
        const auto reply = server.request("POST", c.path, body(c.body));
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(errorCode(reply), c.code) << c.name;
        EXPECT_EQ(reply.object().value("error").toString(), c.code) << c.name;
        if (!c.message.isEmpty()) {
            EXPECT_EQ(reply.object().value("msg").toString(), c.message) << c.name;
            EXPECT_EQ(reply.object().value("error_description").toString(), c.message) << c.name;
        }
    }
}

TEST(ServerAuth, RefreshRotatesAndALostAnswerIsRepeatedOnlyWithinTheReuseWindow)
{
    ovra::ManualClock clock;
    ServerFixture server(ServerFixture::Options{.clock = &clock});
    const QJsonObject first = server.signUp("ada@example.com", "secret-pass");
    const QString original = first.value("refresh_token").toString();

    const auto rotated = refresh(server, original);
    ASSERT_EQ(rotated.status, 200);
    const QString next = rotated.object().value("refresh_token").toString();
    EXPECT_NE(next, original);
    EXPECT_EQ(rotated.object().value("user").toObject().value("id"),
              first.value("user").toObject().value("id"));
    const QString access = rotated.object().value("access_token").toString();
    EXPECT_EQ(server.request("GET", "/auth/v1/user", {}, access).status, 200);

    // The answer was lost and the client retries with the old token: the same new session.
    clock.advance(10);
    const auto retried = refresh(server, original);
    ASSERT_EQ(retried.status, 200) << retried.body.constData();
    EXPECT_EQ(retried.object().value("refresh_token").toString(), next);
    EXPECT_EQ(refresh(server, next).status, 200);

    // Once the new token was used in turn, the old one is a replay: the session ends.
    const auto replay = refresh(server, original);
    EXPECT_EQ(replay.status, 400);
    EXPECT_EQ(errorCode(replay), "refresh_token_already_used");
    EXPECT_EQ(server.request("GET", "/auth/v1/user", {}, access).status, 403);
    EXPECT_EQ(errorCode(refresh(server, "never-issued")), "refresh_token_not_found");

    // Past the window a reused token ends the session too, the newest token included.
    const QJsonObject other = server.signIn("ada@example.com", "secret-pass");
    const QString start = other.value("refresh_token").toString();
    const QString newest = refresh(server, start).object().value("refresh_token").toString();
    clock.advance(11);
    EXPECT_EQ(errorCode(refresh(server, start)), "refresh_token_already_used");
    EXPECT_EQ(errorCode(refresh(server, newest)), "refresh_token_already_used");
}

TEST(ServerAuth, ARefreshTokenUnusedForItsLifetimeExpires)
{
    ovra::ManualClock clock;
    ServerFixture server(
        ServerFixture::Options{.clock = &clock, .configure = [](ovra::server::ServerOptions& o) {
                                   o.refreshTokenLifetimeSeconds = 100;
                               }});
    const QString kept =
        server.signUp("ada@example.com", "secret-pass").value("refresh_token").toString();
    const QString stale =
        server.signIn("ada@example.com", "secret-pass").value("refresh_token").toString();
    clock.advance(100);
    const QString renewed = refresh(server, kept).object().value("refresh_token").toString();
    EXPECT_FALSE(renewed.isEmpty());
    clock.advance(1);
    const auto expired = refresh(server, stale);
    EXPECT_EQ(expired.status, 400);
    EXPECT_EQ(errorCode(expired), "session_expired");
    EXPECT_EQ(refresh(server, renewed).status, 200);
}

TEST(ServerAuth, PasswordChangeAndRecoveryEndTheOtherSessions)
{
    ServerFixture server;
    const QJsonObject here = server.signUp("ada@example.com", "secret-pass");
    const QJsonObject there = server.signIn("ada@example.com", "secret-pass");
    const QString hereToken = here.value("access_token").toString();
    const QString thereToken = there.value("access_token").toString();
    ASSERT_EQ(server.request("PUT", "/auth/v1/user", body({{"password", "new-secret"}}), hereToken)
                  .status,
              200);
    EXPECT_EQ(refresh(server, there.value("refresh_token").toString()).status, 400);
    const auto signedOut = server.request("GET", "/auth/v1/user", {}, thereToken);
    EXPECT_EQ(signedOut.status, 403);
    EXPECT_EQ(errorCode(signedOut), "session_not_found");
    EXPECT_EQ(server.request("GET", "/rest/v1/users", {}, thereToken).status, 401);
    // The session that changed the password goes on.
    EXPECT_EQ(server.request("GET", "/auth/v1/user", {}, hereToken).status, 200);
    EXPECT_EQ(refresh(server, here.value("refresh_token").toString()).status, 200);

    // Recovery signs out every session, the one that asked included.
    server.request("POST", "/auth/v1/recover", body({{"email", "ada@example.com"}}));
    const QString code = QUrlQuery(mailedLink(server)).queryItemValue("token");
    const auto recovered =
        server.request("POST", "/auth/v1/verify", body({{"type", "recovery"}, {"token", code}}));
    ASSERT_EQ(recovered.status, 200);
    EXPECT_EQ(server.request("GET", "/auth/v1/user", {}, hereToken).status, 403);
    EXPECT_EQ(server
                  .request("GET", "/auth/v1/user", {},
                           recovered.object().value("access_token").toString())
                  .status,
              200);
}

TEST(ServerAuth, ASignedOutSessionsAccessTokenIsRefused)
{
    ServerFixture server;
    const QString token =
        server.signUp("ada@example.com", "secret-pass").value("access_token").toString();
    EXPECT_EQ(server.request("POST", "/auth/v1/logout?scope=local", {}, token).status, 204);
    const auto me = server.request("GET", "/auth/v1/user", {}, token);
    EXPECT_EQ(me.status, 403);
    EXPECT_EQ(errorCode(me), "session_not_found");
    EXPECT_EQ(server.request("GET", "/rest/v1/users", {}, token).status, 401);
}

TEST(ServerAuth, EveryRequestNeedsTheApiKeyItself)
{
    ServerFixture server;
    const QString token =
        server.signUp("ada@example.com", "secret-pass").value("access_token").toString();
    struct Case
    {
        const char* name;
        QByteArray apikey;
        QString message;
    };
    const QList<Case> cases{{"no apikey", "", "No API key found in request"},
                            {"unknown apikey", "not-the-key", "Invalid API key"},
                            {"a user token as apikey", token.toUtf8(), "Invalid API key"}};
    for (const Case& c : cases)
        for (const QString path : {"/rest/v1/users", "/auth/v1/user"}) {
            const auto reply = server.request("GET", path, {}, token, {{"apikey", c.apikey}});
            EXPECT_EQ(reply.status, 401) << c.name << ' ' << qPrintable(path);
            EXPECT_EQ(reply.object().value("message").toString(), c.message) << c.name;
        }
    // The key may also travel as a query item.
    EXPECT_EQ(server
                  .request("GET", "/rest/v1/users?apikey=" + server.anonKey(), {}, token,
                           {{"apikey", ""}})
                  .status,
              200);
}

TEST(ServerAuth, GlobalSignOutRevokesEveryRefreshToken)
{
    ServerFixture server;
    const QJsonObject a = server.signUp("ada@example.com", "secret-pass");
    const QJsonObject b = server.signIn("ada@example.com", "secret-pass");
    const auto out = server.request("POST", "/auth/v1/logout?scope=global", {},
                                    a.value("access_token").toString());
    EXPECT_EQ(out.status, 204);
    EXPECT_EQ(refresh(server, a.value("refresh_token").toString()).status, 400);
    EXPECT_EQ(refresh(server, b.value("refresh_token").toString()).status, 400);
    EXPECT_EQ(server.request("POST", "/auth/v1/logout", {}, "not-a-token").status, 401);
}

TEST(ServerAuth, ExpiredForgedOrMissingCredentialsAreRefused)
{
    ovra::ManualClock clock;
    ServerFixture server(ServerFixture::Options{.accessTokenLifetimeSeconds = 60, .clock = &clock});
    const QString token =
        server.signUp("ada@example.com", "secret-pass").value("access_token").toString();
    ASSERT_EQ(server.request("GET", "/rest/v1/users", {}, token).status, 200);

    // Same header and claims, signature of another key; and an unsigned token.
    QStringList parts = token.split('.');
    const QString forged = parts[0] + '.' + parts[1] + ".c2lnbmF0dXJlLW9mLWFub3RoZXIta2V5";
    // The right signature with one more character after it.
    const QString longer = token + 'A';
    const QString unsigned_ = QString::fromLatin1(QByteArray(R"({"alg":"none","typ":"JWT"})")
                                                      .toBase64(QByteArray::Base64UrlEncoding |
                                                                QByteArray::OmitTrailingEquals)) +
                              '.' + parts[1] + '.';
    for (const QString& bad : {forged, unsigned_, longer}) {
        const auto reply = server.request("GET", "/rest/v1/users", {}, bad);
        EXPECT_EQ(reply.status, 401) << qPrintable(bad) << reply.body.constData();
        EXPECT_EQ(reply.object().value("code").toString(), "PGRST301");
    }

    // A token is good until its "exp" second begins.
    clock.advance(59);
    EXPECT_EQ(server.request("GET", "/rest/v1/users", {}, token).status, 200);
    clock.advance(1);
    EXPECT_EQ(server.request("GET", "/rest/v1/users", {}, token).status, 401);
    clock.advance(1);
    const auto expired = server.request("GET", "/rest/v1/users", {}, token);
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.object().value("code").toString(), "PGRST303");
    EXPECT_EQ(server.request("GET", "/auth/v1/user", {}, token).status, 401);

    const auto noKey = server.request("GET", "/rest/v1/users", {}, {},
                                      {{"apikey", "wrong"}, {"Authorization", "Bearer wrong"}});
    EXPECT_EQ(noKey.status, 401);
    EXPECT_EQ(noKey.object().value("message").toString(), "Invalid API key");
}

TEST(ServerAuth, PasswordsAndRefreshTokensAreStoredOnlyAsHashes)
{
    ServerFixture server;
    const QJsonObject session = server.signUp("ada@example.com", "secret-pass");
    auto users = server.server().database().prepare("SELECT password_hash FROM auth_users");
    ASSERT_TRUE(users.step());
    const QString stored = users.text(0);
    EXPECT_TRUE(stored.startsWith("pbkdf2-sha256$"));
    EXPECT_FALSE(stored.contains("secret-pass"));
    auto tokens = server.server().database().prepare("SELECT token_hash FROM auth_refresh_tokens");
    ASSERT_TRUE(tokens.step());
    EXPECT_NE(tokens.text(0), session.value("refresh_token").toString());
    EXPECT_EQ(tokens.text(0).size(), 64);
}

TEST(ServerAuth, RecoveryMailSignsInAndAllowsANewPassword)
{
    ServerFixture server;
    server.signUp("ada@example.com", "secret-pass");
    EXPECT_EQ(
        server.request("POST", "/auth/v1/recover", body({{"email", "ada@example.com"}})).status,
        200);
    // Unknown addresses get the same answer and no mail.
    EXPECT_EQ(
        server.request("POST", "/auth/v1/recover", body({{"email", "bob@example.com"}})).status,
        200);
    const QStringList mails = server.server().outbox().messages();
    ASSERT_EQ(mails.size(), 1);
    const QString code = QUrlQuery(mailedLink(server)).queryItemValue("token");

    const auto session =
        server.request("POST", "/auth/v1/verify", body({{"type", "recovery"}, {"token", code}}));
    ASSERT_EQ(session.status, 200);
    const QString token = session.object().value("access_token").toString();
    EXPECT_EQ(
        server.request("PUT", "/auth/v1/user", body({{"password", "new-secret"}}), token).status,
        200);
    EXPECT_TRUE(server.signIn("ada@example.com", "new-secret").contains("access_token"));
    EXPECT_FALSE(server.signIn("ada@example.com", "secret-pass").contains("access_token"));
}

TEST(ServerAuth, ARecoveryMailLeadsToAPageWhereANewPasswordIsChosen)
{
    const ovra::test::LogCapture logs;
    ServerFixture server;
    const QJsonObject here = server.signUp("ada@example.com", "secret-pass");
    const QJsonObject there = server.signIn("ada@example.com", "secret-pass");
    ASSERT_EQ(
        server.request("POST", "/auth/v1/recover", body({{"email", "ada@example.com"}})).status,
        200);
    const QUrl link = mailedLink(server);
    ASSERT_TRUE(link.isValid()) << qPrintable(server.server().outbox().messages().value(0));
    EXPECT_EQ(link.adjusted(QUrl::RemovePath | QUrl::RemoveQuery), server.baseUrl());
    const QString token = QUrlQuery(link).queryItemValue("token");
    ASSERT_FALSE(token.isEmpty());

    ResetPageBrowser browser(server, link);
    const auto page = browser.open();
    ASSERT_EQ(page.status, 200) << page.body.constData();
    EXPECT_EQ(headerOf(page, "Content-Type"), "text/html; charset=utf-8");
    // The address holds the token: never cached, framed, or named in a Referer.
    EXPECT_EQ(headerOf(page, "Cache-Control"), "no-store");
    EXPECT_EQ(headerOf(page, "X-Frame-Options"), "DENY");
    EXPECT_TRUE(headerOf(page, "Content-Security-Policy").contains("frame-ancestors 'none'"));
    EXPECT_EQ(headerOf(page, "Referrer-Policy"), "no-referrer");
    ASSERT_EQ(browser.passwordFields(), 2);

    // Each refusal shows why and leaves the link and the form usable.
    const QString chosen = "new pass+word&=\u00e9";
    struct Refusal
    {
        const char* name;
        QString password;
        QString again;
        QString leftOut;
        /// The cookie sent instead of the page's own.
        std::optional<QByteArray> cookie;
        int status;
        QString says;
    };
    const QList<Refusal> refusals{
        {"the two differ", chosen, chosen + 'x', {}, {}, 422, "The two passwords differ."},
        {"too short", "abc", "abc", {}, {}, 422, "Password should be at least 8 characters."},
        {"no form token", chosen, chosen, "form_token", {}, 403, "Open the link in your mail"},
        {"no cookie", chosen, chosen, {}, "", 403, "Open the link in your mail"},
        {"another browser",
         chosen,
         chosen,
         {},
         "ovra_reset=AnotherBrowsersCookie0",
         403,
         "Open the link in your mail"},
    };
    for (const Refusal& r : refusals) {
        ResetPageBrowser elsewhere = browser;
        if (r.cookie)
            elsewhere.setCookie(*r.cookie);
        ResetPageBrowser& sender = r.cookie ? elsewhere : browser;
        const auto refused = sender.submit(r.password, r.again, r.leftOut);
        EXPECT_EQ(refused.status, r.status) << r.name;
        EXPECT_TRUE(QString::fromUtf8(refused.body).contains(r.says))
            << r.name << ' ' << refused.body.constData();
    }
    EXPECT_TRUE(signsIn(server, "ada@example.com", "secret-pass"));

    // Sent from the form the last refusal showed again.
    const auto done = browser.submit(chosen, chosen);
    ASSERT_EQ(done.status, 200) << done.body.constData();
    EXPECT_TRUE(done.body.contains("Your password is changed"));
    EXPECT_TRUE(signsIn(server, "ada@example.com", chosen));
    EXPECT_FALSE(signsIn(server, "ada@example.com", "secret-pass"));
    // Whoever knew the old password is signed out everywhere.
    for (const QJsonObject& session : {here, there}) {
        EXPECT_EQ(refresh(server, session.value("refresh_token").toString()).status, 400);
        EXPECT_EQ(
            server.request("GET", "/auth/v1/user", {}, session.value("access_token").toString())
                .status,
            403);
    }

    // The link is spent: it says so, and its form changes nothing.
    const auto spent = browser.open();
    EXPECT_EQ(spent.status, 403);
    EXPECT_TRUE(spent.body.contains("This link no longer works")) << spent.body.constData();
    EXPECT_EQ(browser.submit("another-pass", "another-pass").status, 403);
    EXPECT_FALSE(signsIn(server, "ada@example.com", "another-pass"));
    EXPECT_FALSE(logs.contains(token));
}

TEST(ServerAuth, TheRecoveryPageAsksForEightCharactersAsTheAppCountsThem)
{
    const QString emoji = QStringLiteral("\U0001F600");
    struct Case
    {
        const char* name;
        QString password;
        bool accepted;
    };
    const QList<Case> cases{
        {"7 characters", "abcdefg", false},
        {"8 characters", "abcdefgh", true},
        {"8 emoji", emoji.repeated(8), true},
        {"7 emoji", emoji.repeated(7), false},
        {"7 characters, one of them two code points", QStringLiteral("abcdefe\u0301"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerFixture server;
        server.signUp("ada@example.com", "secret-pass");
        server.request("POST", "/auth/v1/recover", body({{"email", "ada@example.com"}}));
        ResetPageBrowser browser(server, mailedLink(server));
        const auto page = browser.open();
        ASSERT_EQ(page.status, 200);
        EXPECT_TRUE(page.body.contains("At least 8 characters.")) << page.body.constData();
        const auto sent = browser.submit(c.password, c.password);
        EXPECT_EQ(sent.status, c.accepted ? 200 : 422) << sent.body.constData();
        EXPECT_EQ(sent.body.contains("Password should be at least 8 characters."), !c.accepted)
            << sent.body.constData();
        EXPECT_EQ(signsIn(server, "ada@example.com", c.password), c.accepted);
    }
}

TEST(ServerAuth, ARecoveryLinkExpiredReplacedOrUsedIsRefusedInPlainWords)
{
    struct Case
    {
        const char* name;
        std::function<void(ServerFixture&, ovra::ManualClock&, const QString& token)> meanwhile;
    };
    const QList<Case> cases{
        {"a day old", [](ServerFixture&, ovra::ManualClock& clock,
                         const QString&) { clock.advance(24 * 3600 + 1); }},
        {"replaced by a newer mail",
         [](ServerFixture& server, ovra::ManualClock& clock, const QString&) {
             clock.advance(61);
             server.request("POST", "/auth/v1/recover", body({{"email", "ada@example.com"}}));
             ASSERT_EQ(server.server().outbox().messages().size(), 2);
         }},
        {"used through the verify route",
         [](ServerFixture& server, ovra::ManualClock&, const QString& token) {
             ASSERT_EQ(server
                           .request("POST", "/auth/v1/verify",
                                    body({{"type", "recovery"}, {"token", token}}))
                           .status,
                       200);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ovra::ManualClock clock;
        ServerFixture server({.clock = &clock});
        server.signUp("ada@example.com", "secret-pass");
        server.request("POST", "/auth/v1/recover", body({{"email", "ada@example.com"}}));
        const QUrl link = mailedLink(server);
        ResetPageBrowser browser(server, link);
        ASSERT_EQ(browser.open().status, 200);
        c.meanwhile(server, clock, QUrlQuery(link).queryItemValue("token"));

        const auto sent = browser.submit("new-secret", "new-secret");
        EXPECT_EQ(sent.status, 403);
        EXPECT_TRUE(sent.body.contains("This link no longer works")) << sent.body.constData();
        EXPECT_EQ(browser.open().status, 403);
        EXPECT_FALSE(signsIn(server, "ada@example.com", "new-secret"));
    }
}

TEST(ServerAuth, TheRecoveryPageShowsTheAddressAsText)
{
    ServerFixture server;
    server.signUp("<b>eve</b>@example.com", "secret-pass");
    server.request("POST", "/auth/v1/recover", body({{"email", "<b>eve</b>@example.com"}}));
    const auto page = ResetPageBrowser(server, mailedLink(server)).open();
    ASSERT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("&lt;b&gt;eve&lt;/b&gt;@example.com")) << page.body.constData();
    EXPECT_FALSE(page.body.contains("<b>"));
}

TEST(ServerAuth, ARecoveryLinkIsBuiltOnThePublicAddress)
{
    // Behind a proxy that serves the server under a path of its own.
    ServerFixture server({.configure = [](ovra::server::ServerOptions& o) {
        o.publicUrl = QUrl("https://ovra.example.org/back/");
    }});
    server.signUp("ada@example.com", "secret-pass");
    server.request("POST", "/auth/v1/recover", body({{"email", "ada@example.com"}}));
    const QUrl link = mailedLink(server);
    EXPECT_EQ(link.adjusted(QUrl::RemoveQuery).toString(),
              "https://ovra.example.org/back/auth/v1/reset-password");
    const auto page =
        server.request("GET", link.path().mid(5) + '?' + link.query(QUrl::FullyEncoded), {}, {},
                       {{"apikey", ""}, {"Authorization", ""}});
    ASSERT_EQ(page.status, 200) << page.body.constData();
    EXPECT_TRUE(page.body.contains("action=\"/back/auth/v1/reset-password\""));
    EXPECT_TRUE(headerOf(page, "Set-Cookie").contains("; Path=/back/auth/v1/reset-password;"));
}

TEST(JwtCodec, ExpiryIsComparedWithoutOverflow)
{
    const ovra::server::JwtCodec codec("a-secret-of-thirty-two-bytes-or-more");
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    struct Case
    {
        const char* name;
        double exp;
        bool valid;
    };
    const QList<Case> cases{{"a second ago", 1'799'999'999.0, false},
                            {"this second", 1'800'000'000.0, false},
                            {"next second", 1'800'000'001.0, true},
                            {"2^63", 9223372036854775808.0, true},
                            {"far beyond", 1e300, true},
                            {"far before", -1e300, false}};
    for (const Case& c : cases) {
        const auto verified = codec.verify(codec.sign(QJsonObject{{"exp", c.exp}}), now);
        EXPECT_EQ(verified.claims.has_value(), c.valid) << c.name;
    }
}

TEST(ServerAuth, SignInsHashOffTheServingThreadAndAreLimitedPerAddress)
{
    // Real hashing cost, so that hashing 20 sign-ins on the serving thread would stand out.
    constexpr int kIterations = 200000;
    ServerFixture server(ServerFixture::Options{.configure = [](ovra::server::ServerOptions& o) {
        o.passwordIterations = kIterations;
        o.signInAttemptsPerWindow = 20;
    }});
    const QString token =
        server.signUp("ada@example.com", "secret-pass").value("access_token").toString();
    // The server serves on this thread: what one hash costs it here, in CPU time, which a loaded
    // machine does not stretch.
    const ovra::server::PasswordHasher hasher(kIterations);
    const ovra::test::ThreadCpuTimer oneHash;
    hasher.hash("secret-pass");
    const long long hashMs = std::max(1LL, oneHash.elapsedMs());

    QNetworkAccessManager network;
    QNetworkRequest request(
        QUrl(server.baseUrl().toString() + "/auth/v1/token?grant_type=password"));
    request.setRawHeader("apikey", server.anonKey().toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    const QByteArray wrong = R"({"email":"ada@example.com","password":"wrong-pass"})";
    const ovra::test::ThreadCpuTimer serving;
    std::vector<std::unique_ptr<QNetworkReply>> signIns;
    for (int i = 0; i < 20; ++i)
        signIns.emplace_back(network.post(request, wrong));
    QSignalSpy sent(signIns.front().get(), &QNetworkReply::requestSent);
    ASSERT_TRUE(sent.wait(10000));

    // Other requests are answered while the sign-ins hash.
    EXPECT_EQ(server.request("GET", "/rest/v1/users?select=id", {}, token).status, 200);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::none_of(signIns.begin(), signIns.end(),
                                [](const auto& r) { return r->isRunning(); });
        },
        60000));
    // Serving 20 sign-ins takes this thread far less than hashing them would.
    EXPECT_LT(serving.elapsedMs(), 5 * hashMs) << "one hash: " << hashMs << " ms";
    for (const auto& reply : signIns)
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);
    // The 21st attempt from this address within the window is refused without hashing.
    const auto limited = server.request("POST", "/auth/v1/token?grant_type=password",
                                        QJsonDocument::fromJson(wrong));
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(errorCode(limited), "over_request_rate_limit");
}
