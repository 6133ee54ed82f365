// Slack connected in a run of the built app, as a user does: the connect asks ovra-server's
// OAuth function for the sign-in address and opens the browser (the stand-in on PATH), which
// signs in at Slack and hands the ovra:// callback, with the connect's state and its session
// key, to a second launch of the app. A direct
// message and a mention in a channel reach Today. Slack's Web API is played on loopback by
// this test process.
#include "AppRunFixture.h"
#include "FakeOAuthProvider.h"
#include "HttpFake.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace ovra::test;

namespace {

FakeAnswer ok(QJsonObject body)
{
    body.insert("ok", true);
    return FakeAnswer::json(QJsonDocument(body));
}

class SlackRunTest : public AppRunFixture
{
protected:
    void SetUp() override
    {
        AppRunFixture::SetUp();
        if (IsSkipped())
            return;
        slack.account() = {QStringLiteral("U0ADA"), QStringLiteral("Ada Lovelace"),
                           QStringLiteral("ada@example.com"), QStringLiteral("T0ENGINES"),
                           QStringLiteral("Analytical Engines")};
        ASSERT_EQ(server.start(slack.serverEnvironment()), QString());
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
    ServerProcess server;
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
