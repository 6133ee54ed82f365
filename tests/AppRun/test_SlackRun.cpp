// Slack connected in a run of the built app, as a user does: the connect asks ovra-server's
// OAuth function for the sign-in address and opens the browser (the stand-in on PATH), which
// signs in at Slack and hands the ovra:// callback, with the connect's state and its session
// key, to a second launch of the app. A direct
// message and a mention in a channel reach Today. Slack's Web API is played on loopback by
// this test process. A connect pressed after the session was ended from another machine signs
// out with the reason.
#include "AppRunFixture.h"
#include "Await.h"
#include "FakeOAuthProvider.h"
#include "HoldingRelay.h"
#include "HttpClient.h"
#include "HttpFake.h"
#include "SupabaseAuth.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

using namespace ovra;
using namespace ovra::test;

namespace {

const QString kAdaPassword = QStringLiteral("correct-horse-9");

/// The user's other machine: signs in there and changes the password, which ends every other
/// session of the user. Empty on success, else what the server answered.
QString changePasswordElsewhere(const QString& url, const QString& anonKey, const QString& email)
{
    QNetworkAccessManager manager;
    HttpClient http(&manager);
    const auto send = [&](const QByteArray& method, const QString& path, const QByteArray& token,
                          const QJsonObject& body) {
        HttpRequest request;
        request.method = method;
        request.url = QUrl(url + path);
        request.headers = {{"apikey", anonKey.toUtf8()},
                           {"Authorization", "Bearer " + token},
                           {"Content-Type", "application/json"}};
        request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        // A new password is hashed on the server's pool.
        return await(http.send(std::move(request)), std::chrono::seconds(30));
    };
    const HttpResult signedIn =
        send("POST", QStringLiteral("/auth/v1/token?grant_type=password"), anonKey.toUtf8(),
             {{"email", email}, {"password", kAdaPassword}});
    if (!signedIn.isSuccess())
        return QStringLiteral("sign-in: %1 %2").arg(signedIn.status).arg(signedIn.body);
    const QByteArray token =
        QJsonDocument::fromJson(signedIn.body).object().value("access_token").toString().toUtf8();
    const HttpResult changed =
        send("PUT", QStringLiteral("/auth/v1/user"), token, {{"password", "battery-staple-7"}});
    if (!changed.isSuccess())
        return QStringLiteral("new password: %1 %2").arg(changed.status).arg(changed.body);
    return {};
}

FakeAnswer ok(QJsonObject body)
{
    body.insert("ok", true);
    return FakeAnswer::json(QJsonDocument(body));
}

class SlackRunTest : public ServedRunFixture
{
protected:
    QList<QPair<QString, QString>> serverEnvironment() const override
    {
        return slack.serverEnvironment();
    }

    void prepare() override
    {
        slack.account() = {QStringLiteral("U0ADA"), QStringLiteral("Ada Lovelace"),
                           QStringLiteral("ada@example.com"), QStringLiteral("T0ENGINES"),
                           QStringLiteral("Analytical Engines")};
        slack.registerServer(QUrl(server.url()));
        serveApi();
        setAppEnvironment(QStringLiteral("SLACK_API_URL"), api.url("/api").toString());
    }

    void serveApi()
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const auto ts = [now](int minutesAgo) {
            return QString::number(now - minutesAgo * 60) + QStringLiteral(".000100");
        };
        api.on("GET", "/api/conversations.list", [](const RecordedRequest& r) {
            const bool direct = r.query.queryItemValue("types", QUrl::FullyDecoded) == "im,mpim";
            const QJsonArray channels =
                direct ? QJsonArray{QJsonObject{{"id", "D1"}, {"is_im", true}}}
                       : QJsonArray{
                             QJsonObject{{"id", "C1"}, {"name", "launch"}, {"is_member", true}}};
            return ok({{"channels", channels}});
        });
        const QJsonArray dm{QJsonObject{{"type", "message"},
                                        {"user", "UGRACE"},
                                        {"text", "Can you send me the engine drawings?"},
                                        {"ts", ts(5)}}};
        const QJsonArray channel{QJsonObject{{"type", "message"},
                                             {"user", "UCHARLES"},
                                             {"text", "<@U0ADA> please review the launch plan"},
                                             {"ts", ts(20)}}};
        api.on("GET", "/api/conversations.history", [dm, channel](const RecordedRequest& r) {
            return ok(
                {{"messages",
                  r.query.queryItemValue("channel", QUrl::FullyDecoded) == "D1" ? dm : channel}});
        });
        api.on("GET", "/api/users.info", [](const RecordedRequest& r) {
            const QString id = r.query.queryItemValue("user", QUrl::FullyDecoded);
            // As users.info documents a member: Grace never chose a display name.
            const QJsonObject profile =
                id == "UGRACE" ? QJsonObject{{"display_name", ""}, {"real_name", "Grace Hopper"}}
                               : QJsonObject{{"display_name", "Charles Babbage"},
                                             {"real_name", "Charles Babbage"}};
            return ok(
                {{"user", QJsonObject{{"id", id}, {"name", id.toLower()}, {"profile", profile}}}});
        });
        api.on("GET", "/api/chat.getPermalink", [](const RecordedRequest& r) {
            return ok({{"permalink", "https://engines.slack.com/archives/" +
                                         r.query.queryItemValue("channel", QUrl::FullyDecoded)}});
        });
    }

    FakeOAuthProvider slack{QStringLiteral("slack")};
    HttpFake api;
};

} // namespace

TEST_F(SlackRunTest, AWorkspaceConnectsAndItsMessagesReachToday)
{
    QStringList script{
        QStringLiteral("click modeSwitch"),
        QStringLiteral("type emailField ada.slack@example.com"),
        QStringLiteral("type passwordField correct-horse-9"),
        QStringLiteral("type confirmPasswordField correct-horse-9"),
        QStringLiteral("click primaryButton"),
        QStringLiteral("wait connectAccounts"),
        QStringLiteral("click providerCard_slack"),
        QStringLiteral("wait accountGroup_slack"),
        QStringLiteral("wait-text Analytical Engines"),
        QStringLiteral("snapshot slack-01-onboarding-connected"),
    };
    script += finishOnboarding();
    script += {
        QStringLiteral("wait-text DM from Grace Hopper"),
        QStringLiteral("wait-text Charles Babbage mentioned you in #launch"),
        QStringLiteral("snapshot slack-02-today"),
        QStringLiteral("click-text Charles Babbage mentioned you in #launch"),
        QStringLiteral("wait doneButton"),
        QStringLiteral("snapshot slack-03-mention-detail"),
        QStringLiteral("quit"),
    };
    const AppOutcome outcome = runServing(server.url(), server.anonKey(), script);
    expectClean(outcome);
    QFile log(browserLog());
    EXPECT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count("back to the app at ovra://slack"), 1);
    // The app read Slack with the token the workspace granted.
    const QList<RecordedRequest> lists = api.requests("GET", "/api/conversations.list");
    ASSERT_FALSE(lists.isEmpty());
    EXPECT_EQ(lists.last().header("Authorization"),
              "Bearer " + slack.accessTokens().last().toUtf8());
    EXPECT_FALSE(outcome.output.contains(slack.accessTokens().last()));
}

// The user changes their password on another machine, which ends this machine's session, and
// presses Connect here before anything has told the app. The back end's function refuses the
// ended session's token, its one renewal is refused as well, and the app signs out with that
// reason and wipes the user's workspace, instead of opening a browser or telling a user still
// shown signed in that they are not authenticated.
TEST_F(SlackRunTest, AConnectAfterTheSessionEndedElsewhereSignsOutWithTheReason)
{
    const QString email = QStringLiteral("ada.ended@example.com");
    HoldingRelay gateway(QUrl(server.url()).port());
    QStringList script{
        QStringLiteral("click modeSwitch"),
        QStringLiteral("type emailField ") + email,
        QStringLiteral("type passwordField ") + kAdaPassword,
        QStringLiteral("type confirmPasswordField ") + kAdaPassword,
        QStringLiteral("click primaryButton"),
        QStringLiteral("wait connectAccounts"),
        QStringLiteral("click providerCard_slack"),
        QStringLiteral("wait accountGroup_slack"),
    };
    script += finishOnboarding();
    script += go(QStringLiteral("Settings"));
    script += {
        QStringLiteral("wait settingsScreen"),
        QStringLiteral("wait-text Analytical Engines"),
        QStringLiteral("click addAccount_slack"),
        QStringLiteral("wait signedOutReason"),
        QStringLiteral("wait-text You were signed out because your session ended on the server, "
                       "for example after a password reset. Please sign in again."),
        QStringLiteral("wait modeSwitch"),
        QStringLiteral("snapshot slack-04-session-ended-at-connect"),
        QStringLiteral("quit"),
    };
    auto app = launch(gateway.url().toString(), server.anonKey(), script);
    const auto until = [&](const std::function<bool()>& condition) {
        return QTest::qWaitFor([&] { return condition() || app->state() == QProcess::NotRunning; },
                               kRunLimitMs);
    };
    // The onboarding's connect has its sign-in address once the browser is at Slack: the next
    // one asked for is the press in Settings, held before the server sees it.
    ASSERT_TRUE(until([&] { return !slack.codes().isEmpty(); }) && !slack.codes().isEmpty())
        << lastLines(QString::fromUtf8(app->readAll()));
    gateway.holdRequest("/functions/v1/slack-oauth/start-url");
    ASSERT_TRUE(until([&] { return gateway.isHolding(); }) && gateway.isHolding())
        << lastLines(QString::fromUtf8(app->readAll()));
    ASSERT_EQ(changePasswordElsewhere(server.url(), server.anonKey(), email), QString());
    gateway.release();

    const AppOutcome outcome = finishServing(*app);
    expectClean(outcome);
    QFile log(browserLog());
    EXPECT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count("back to the app at ovra://slack"), 1) << "the onboarding's only";
    EXPECT_EQ(slack.codes().size(), 1);
    // Wiped as at any sign-out: the workspace and the stored session are gone from the keyring.
    SecretServiceKeychain keychain;
    EXPECT_TRUE(SlackKeychainManager(keychain).loadWorkspaces().isEmpty());
    EXPECT_FALSE(
        keychain.load(SupabaseKeychainStorage::kService, SupabaseAuth::kStorageKey).has_value());
}
