// Connecting services in a run of the built app, as a user does: the connect button opens the
// browser (the stand-in on PATH), which signs in at the provider through ovra-server's OAuth
// function and hands the ovra:// callback to a second launch of the app. Microsoft and Notion
// are connected in the onboarding, their items reach Today and their rows show in Settings,
// where the workspace's row opens its preferences. The providers, Graph and the Notion API are
// played on loopback by this test process.
#include "AppRunFixture.h"
#include "FakeOAuthProvider.h"
#include "HttpFake.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace ovra::test;

namespace {

const QString kNotionTask = QStringLiteral("Draft the launch checklist");
const QString kOutlookMail = QStringLiteral("Quarterly numbers for review");

class ServiceConnectRunTest : public ServedRunFixture
{
protected:
    QList<QPair<QString, QString>> serverEnvironment() const override
    {
        return notion.serverEnvironment() + microsoft.serverEnvironment();
    }

    void prepare() override
    {
        notion.registerServer(QUrl(server.url()));
        microsoft.registerServer(QUrl(server.url()));
        serveNotion();
        serveGraph();
        setAppEnvironment(QStringLiteral("NOTION_API_URL"), notionApi.url("/v1").toString());
        setAppEnvironment(QStringLiteral("MICROSOFT_GRAPH_URL"), graph.url("/v1.0").toString());
    }

    void serveNotion()
    {
        const QString owner = notion.account().id;
        const QJsonObject task{
            {"object", "page"},
            {"id", "0f1e2d3c-4b5a-4697-8877-665544332211"},
            {"created_time", "2024-03-01T09:00:00.000Z"},
            {"last_edited_time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
            {"url", "https://www.notion.so/launch"},
            {"properties",
             QJsonObject{
                 {"Name",
                  QJsonObject{{"type", "title"},
                              {"title", QJsonArray{QJsonObject{{"plain_text", kNotionTask}}}}}},
                 {"Assignee", QJsonObject{{"type", "people"},
                                          {"people", QJsonArray{QJsonObject{{"id", owner},
                                                                            {"name", "Ada"}}}}}}}}};
        notionApi.on("POST", "/v1/search", [task](const RecordedRequest& r) {
            const bool databases =
                QJsonDocument::fromJson(r.body).object().value("filter").toObject().value(
                    "value") == "database";
            return FakeAnswer::json(QJsonDocument(
                QJsonObject{{"results", databases ? QJsonArray{} : QJsonArray{task}}}));
        });
        notionApi.on("GET", "/v1/blocks/*",
                     FakeAnswer::json(QJsonDocument(QJsonObject{{"results", QJsonArray{}}})));
    }

    void serveGraph()
    {
        const QJsonObject mail{
            {"id", "AAMkAD-1"},
            {"subject", kOutlookMail},
            {"bodyPreview", "Could you check the figures before Friday?"},
            {"from", QJsonObject{{"emailAddress", QJsonObject{{"name", "Bea Lund"},
                                                              {"address", "bea@contoso.com"}}}}},
            {"receivedDateTime",
             QDateTime::currentDateTimeUtc().addSecs(-1800).toString(Qt::ISODate)},
            {"isRead", false},
            {"importance", "high"}};
        const auto list = [](const QJsonArray& items) {
            return FakeAnswer::json(QJsonDocument(QJsonObject{{"value", items}}));
        };
        graph.on("GET", "/v1.0/me/mailFolders/inbox/messages", list({mail}));
        graph.on("GET", "/v1.0/me/messages", list({}));
        graph.on("GET", "/v1.0/me/calendarView", list({}));
        graph.on("GET", "/v1.0/me/chats", list({}));
    }

    /// Runs `script` while this process answers as the providers; the app's outcome.
    static QStringList connect(const QString& card, const QString& group)
    {
        return {QStringLiteral("click providerCard_") + card,
                QStringLiteral("wait accountGroup_") + group};
    }

    FakeOAuthProvider notion{QStringLiteral("notion")};
    FakeOAuthProvider microsoft{QStringLiteral("microsoft")};
    HttpFake notionApi;
    HttpFake graph;
};

TEST_F(ServiceConnectRunTest, MicrosoftAndNotionConnectInTheRunningApp)
{
    notion.account().groupName = QStringLiteral("Engines Workspace");
    QStringList script{
        QStringLiteral("click modeSwitch"),
        QStringLiteral("type emailField ada.run@example.com"),
        QStringLiteral("type passwordField correct-horse-9"),
        QStringLiteral("type confirmPasswordField correct-horse-9"),
        QStringLiteral("click primaryButton"),
        QStringLiteral("wait connectAccounts"),
    };
    script += connect(QStringLiteral("notion"), QStringLiteral("notion"));
    script += QStringLiteral("wait-text Engines Workspace");
    script += connect(QStringLiteral("outlook"), QStringLiteral("outlook"));
    script += {
        QStringLiteral("snapshot services-01-onboarding-connected"),
        QStringLiteral("click continueButton"),
        QStringLiteral("click option_calm"),
        QStringLiteral("click nextButton"),
        QStringLiteral("click option_forget"),
        QStringLiteral("click nextButton"),
        QStringLiteral("click option_nudges"),
        QStringLiteral("click nextButton"),
        QStringLiteral("wait welcomeScreen"),
        QStringLiteral("click welcomeScreen/skipButton"),
        QStringLiteral("wait-gone welcomeScreen"),
        QStringLiteral("wait todayList"),
        QStringLiteral("wait-text ") + kNotionTask,
        QStringLiteral("wait-text ") + kOutlookMail,
        QStringLiteral("snapshot services-02-today"),
        QStringLiteral("click menuButton"),
        QStringLiteral("click navItem_Settings"),
        QStringLiteral("wait settingsScreen"),
        QStringLiteral("wait-text Engines Workspace"),
        QStringLiteral("wait-text ") + microsoft.account().email,
        QStringLiteral("wait-gone syncingStatusIcon"),
        QStringLiteral("snapshot services-03-settings"),
        QStringLiteral("click preferencesButton"),
        QStringLiteral("wait accountName"),
        QStringLiteral("snapshot services-04-notion-preferences"),
        QStringLiteral("click closeButton"),
        QStringLiteral("wait-gone accountName"),
        QStringLiteral("quit"),
    };
    const AppOutcome outcome = runServing(server.url(), server.anonKey(), script);
    expectClean(outcome);
    QFile log(browserLog());
    EXPECT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray visits = log.readAll();
    EXPECT_EQ(visits.count("back to the app at ovra://notion"), 1) << visits.toStdString();
    EXPECT_EQ(visits.count("back to the app at ovra://microsoft"), 1) << visits.toStdString();
    EXPECT_EQ(notion.exchanges(), 1);
    EXPECT_EQ(microsoft.exchanges(), 1);
    ASSERT_FALSE(notionApi.requests("POST", "/v1/search").isEmpty());
    EXPECT_EQ(notionApi.requests("POST", "/v1/search").last().header("Authorization"),
              "Bearer " + notion.accessTokens().last().toUtf8());
}

// A service the back end has no client for: its tile, and its row in Settings, say so in a
// sentence that names what an administrator sets, instead of looking as if nothing happened.
TEST_F(ServiceConnectRunTest, AServiceTheBackEndDoesNotOfferSaysWhy)
{
    const auto notOffered = [](const QString& name, const QString& setting) {
        return QStringLiteral("wait-text %1 is not available on this back end: an administrator "
                              "offers it by setting %2 on the server.")
            .arg(name, setting);
    };
    QStringList script{
        QStringLiteral("click modeSwitch"),
        QStringLiteral("type emailField ben.run@example.com"),
        QStringLiteral("type passwordField correct-horse-9"),
        QStringLiteral("type confirmPasswordField correct-horse-9"),
        QStringLiteral("click primaryButton"),
        QStringLiteral("wait connectAccounts"),
        QStringLiteral("click providerCard_linear"),
        notOffered(QStringLiteral("Linear"), QStringLiteral("OVRA_SERVER_LINEAR_CLIENT_ID")),
        QStringLiteral("snapshot services-05-onboarding-not-offered"),
        QStringLiteral("click providerCard_appleCalendar"),
        QStringLiteral("click consentEnable"),
        QStringLiteral("wait accountGroup_appleCalendar"),
        QStringLiteral("wait-gone connectNotice"),
    };
    script += finishOnboarding(QStringLiteral("emptyState"));
    script += go(QStringLiteral("Settings"));
    script += {
        QStringLiteral("wait settingsScreen"),
        QStringLiteral("click addAccount_todoist"),
        notOffered(QStringLiteral("Todoist"), QStringLiteral("OVRA_SERVER_TODOIST_CLIENT_ID")),
        QStringLiteral("snapshot services-06-settings-not-offered"),
        QStringLiteral("quit"),
    };
    const AppOutcome outcome = runServing(server.url(), server.anonKey(), script);
    expectClean(outcome);
    QFile log(browserLog());
    EXPECT_FALSE(log.exists()) << "a browser was opened";
}

// On a desktop where no browser takes the sign-in page, the connect shows its link to open by
// hand and goes on waiting for it.
TEST_F(ServiceConnectRunTest, WithoutABrowserTheSignInLinkIsShown)
{
    // A PATH with no opener and no browser on it.
    ASSERT_TRUE(QDir().mkpath(homePath(QStringLiteral("no-browser"))));
    setAppEnvironment(QStringLiteral("PATH"), homePath(QStringLiteral("no-browser")));
    setAppEnvironment(QStringLiteral("BROWSER"), QString());
    setAppEnvironment(QStringLiteral("DEFAULT_BROWSER"), QString());
    const QStringList script{
        QStringLiteral("click modeSwitch"),
        QStringLiteral("type emailField cy.run@example.com"),
        QStringLiteral("type passwordField correct-horse-9"),
        QStringLiteral("type confirmPasswordField correct-horse-9"),
        QStringLiteral("click primaryButton"),
        QStringLiteral("wait connectAccounts"),
        QStringLiteral("click providerCard_notion"),
        QStringLiteral("wait-text Could not open the browser. To connect Notion, open this link "
                       "in your browser:"),
        QStringLiteral("wait copyLinkButton"),
        QStringLiteral("snapshot services-07-onboarding-sign-in-link"),
        QStringLiteral("quit"),
    };
    const AppOutcome outcome = runServing(server.url(), server.anonKey(), script);
    expectClean(outcome);
    EXPECT_TRUE(outcome.output.contains(
        QStringLiteral("No browser took the sign-in page; offering its link to copy")))
        << lastLines(outcome.output);
}

} // namespace
