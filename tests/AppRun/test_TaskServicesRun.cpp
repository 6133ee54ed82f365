// Todoist, Linear and TickTick connected in a run of the built app, as a user does: each
// connect opens the browser (the stand-in on PATH), which signs in at the provider through
// ovra-server's OAuth function and hands the ovra:// callback to a second launch of the app.
// Their items reach Today, and Done on the Todoist item closes the task in Todoist. The
// providers and the three APIs are played on loopback by this test process.
#include "AppRunFixture.h"
#include "FakeOAuthProvider.h"
#include "HttpFake.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace ovra::test;

namespace {

const QString kTodoistTask = QStringLiteral("Renew the passport");
// Neither due nor of high priority: only a sync that asks for all active tasks gets it.
const QString kTodoistSomeday = QStringLiteral("Call the plumber");
const QString kLinearIssue = QStringLiteral("Fix the login loop");
const QString kTickTickTask = QStringLiteral("Book the dentist");

QByteArray compact(const QJsonValue& value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

class TaskServicesRunTest : public ServedRunFixture
{
protected:
    QList<QPair<QString, QString>> serverEnvironment() const override
    {
        return todoist.serverEnvironment() + linear.serverEnvironment() +
               ticktick.serverEnvironment();
    }

    void prepare() override
    {
        todoist.account() = {QStringLiteral("2671355"),
                             QStringLiteral("Ada Lovelace"),
                             QStringLiteral("ada@example.com"),
                             {},
                             {}};
        linear.account() = {QStringLiteral("user-ada"), QStringLiteral("Ada Lovelace"),
                            QStringLiteral("ada@example.com"), QStringLiteral("org-engines"),
                            QStringLiteral("Engines Org")};
        for (FakeOAuthProvider* provider : {&todoist, &linear, &ticktick})
            provider->registerServer(QUrl(server.url()));
        serveApis();
        setAppEnvironment(QStringLiteral("TODOIST_API_URL"), api.url("/rest/v2").toString());
        setAppEnvironment(QStringLiteral("LINEAR_API_URL"), api.url("/graphql").toString());
        setAppEnvironment(QStringLiteral("TICKTICK_API_URL"), api.url("/open/v1").toString());
    }

    void serveApis()
    {
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        const QJsonObject task{{"id", "7025"},
                               {"content", kTodoistTask},
                               {"description", ""},
                               {"project_id", QJsonValue::Null},
                               {"priority", 4},
                               {"labels", QJsonArray{}},
                               {"created_at", now},
                               {"url", "https://todoist.com/showTask?id=7025"},
                               {"is_completed", false},
                               {"due", QJsonObject{{"date", today}, {"is_recurring", false}}}};
        QJsonObject someday = task;
        someday["id"] = "7026";
        someday["content"] = kTodoistSomeday;
        someday["priority"] = 3;
        someday["due"] = QJsonValue::Null;
        api.on("GET", "/rest/v2/projects", FakeAnswer::text("[]"));
        api.on("GET", "/rest/v2/tasks", [task, someday](const RecordedRequest& r) {
            return FakeAnswer::text(compact(
                r.query.hasQueryItem("filter") ? QJsonArray{task} : QJsonArray{task, someday}));
        });
        api.on("POST", "/rest/v2/tasks/7025/close", FakeAnswer::text("", 204));

        const QJsonObject issue{
            {"id", "issue-7"},           {"identifier", "ENG-7"},
            {"title", kLinearIssue},     {"priority", 1},
            {"priorityLabel", "Urgent"}, {"url", "https://linear.app/engines/issue/ENG-7"},
            {"createdAt", now},          {"updatedAt", now},
            {"dueDate", today}};
        api.on("POST", "/graphql", [issue](const RecordedRequest& r) {
            const bool mine =
                QJsonDocument::fromJson(r.body).object().value("query").toString().startsWith(
                    "query MyIssues");
            const QJsonObject data =
                mine ? QJsonObject{{"viewer",
                                    QJsonObject{{"assignedIssues",
                                                 QJsonObject{{"nodes", QJsonArray{issue}}}}}}}
                     : QJsonObject{{"viewer", QJsonObject{{"id", "user-ada"}}},
                                   {"issues", QJsonObject{{"nodes", QJsonArray{}}}}};
            return FakeAnswer::text(compact(QJsonObject{{"data", data}}));
        });

        const QJsonObject tick{
            {"id", "tt-1"},     {"projectId", "inbox1"}, {"title", kTickTickTask},
            {"priority", 5},    {"status", 0},           {"dueDate", today},
            {"isAllDay", true}, {"createdTime", now}};
        api.on("GET", "/open/v1/project", FakeAnswer::text("[]"));
        api.on("GET", "/open/v1/project/inbox/data",
               FakeAnswer::text(compact(QJsonObject{{"tasks", QJsonArray{tick}}})));
    }

    static QStringList connect(const QString& service, const QString& shownName)
    {
        return {QStringLiteral("click providerCard_") + service,
                QStringLiteral("wait accountGroup_") + service,
                QStringLiteral("wait-text ") + shownName};
    }

    FakeOAuthProvider todoist{QStringLiteral("todoist")};
    FakeOAuthProvider linear{QStringLiteral("linear")};
    FakeOAuthProvider ticktick{QStringLiteral("ticktick")};
    HttpFake api;
};

} // namespace

TEST_F(TaskServicesRunTest, TodoistLinearAndTickTickConnectAndReachToday)
{
    QStringList script{
        QStringLiteral("click modeSwitch"),
        QStringLiteral("type emailField ada.tasks@example.com"),
        QStringLiteral("type passwordField correct-horse-9"),
        QStringLiteral("type confirmPasswordField correct-horse-9"),
        QStringLiteral("click primaryButton"),
        QStringLiteral("wait connectAccounts"),
    };
    script += connect(QStringLiteral("todoist"), QStringLiteral("Ada Lovelace"));
    script += connect(QStringLiteral("linear"), QStringLiteral("Engines Org"));
    script += connect(QStringLiteral("ticktick"), QStringLiteral("primary"));
    script += {
        QStringLiteral("snapshot tasks-01-onboarding-connected"),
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
        QStringLiteral("wait-text !!! ") + kTodoistTask,
        QStringLiteral("wait-text [ENG-7] ") + kLinearIssue,
        QStringLiteral("wait-text !!! ") + kTickTickTask,
        QStringLiteral("snapshot tasks-02-today"),
        QStringLiteral("click-text !!! ") + kTodoistTask,
        QStringLiteral("click doneButton"),
        QStringLiteral("wait confirmButton"),
        QStringLiteral("snapshot tasks-03-complete-in-todoist"),
        QStringLiteral("click confirmButton"),
        QStringLiteral("wait-no-text !!! ") + kTodoistTask,
        QStringLiteral("wait streakBadge/litDot"),
        QStringLiteral("snapshot tasks-04-today-after-done"),
        QStringLiteral("quit"),
    };
    const AppOutcome outcome = runServing(server.url(), server.anonKey(), script);
    expectClean(outcome);
    QFile log(browserLog());
    EXPECT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray visits = log.readAll();
    for (const char* host : {"todoist", "linear", "ticktick"})
        EXPECT_EQ(visits.count(QByteArray("back to the app at ovra://") + host), 1) << host;
    const QList<RecordedRequest> closes = api.requests("POST", "/rest/v2/tasks/7025/close");
    ASSERT_EQ(closes.size(), 1);
    EXPECT_EQ(closes.at(0).header("Authorization"),
              "Bearer " + todoist.accessTokens().last().toUtf8());
    ASSERT_FALSE(api.requests("POST", "/graphql").isEmpty());
    EXPECT_EQ(api.requests("POST", "/graphql").last().header("Authorization"),
              "Bearer " + linear.accessTokens().last().toUtf8());
}

// A Todoist row in Settings opens the account's preferences; "All active tasks" switched on
// there outlasts a sign-out and sign-in, and the next sync asks Todoist for every active task.
TEST_F(TaskServicesRunTest, TodoistPreferencesOutlastASignOutAndChangeTheNextSync)
{
    const QString email = QStringLiteral("ada.filters@example.com");
    QStringList script{
        QStringLiteral("click modeSwitch"),
        QStringLiteral("type emailField ") + email,
        QStringLiteral("type passwordField correct-horse-9"),
        QStringLiteral("type confirmPasswordField correct-horse-9"),
        QStringLiteral("click primaryButton"),
        QStringLiteral("wait connectAccounts"),
    };
    script += connect(QStringLiteral("todoist"), QStringLiteral("Ada Lovelace"));
    script += finishOnboarding();
    script += {
        QStringLiteral("wait-text !!! ") + kTodoistTask,
        QStringLiteral("absent-text !! ") + kTodoistSomeday,
    };
    script += go(QStringLiteral("Settings"));
    script += {
        QStringLiteral("wait settingsScreen"),
        QStringLiteral("wait-text Ada Lovelace"),
        QStringLiteral("click preferencesButton"),
        QStringLiteral("wait accountName"),
        QStringLiteral("snapshot todoist-preferences-01-sheet"),
        QStringLiteral("click filter_showAllTasks"),
        QStringLiteral("snapshot todoist-preferences-02-all-tasks"),
        QStringLiteral("click closeButton"),
        QStringLiteral("wait-gone accountName"),
        QStringLiteral("click signOutButton"),
        QStringLiteral("wait signOutDialog"),
        QStringLiteral("click confirmSignOutButton"),
        QStringLiteral("wait modeSwitch"),
        QStringLiteral("type emailField ") + email,
        QStringLiteral("type passwordField correct-horse-9"),
        QStringLiteral("click primaryButton"),
        QStringLiteral("wait todayList"),
        QStringLiteral("wait-text !! ") + kTodoistSomeday,
        QStringLiteral("snapshot todoist-preferences-03-today-after-sign-in"),
    };
    script += go(QStringLiteral("Settings"));
    script += {
        QStringLiteral("wait-text Ada Lovelace"),
        QStringLiteral("click preferencesButton"),
        QStringLiteral("wait accountName"),
        QStringLiteral("snapshot todoist-preferences-04-sheet-after-sign-in"),
        QStringLiteral("quit"),
    };
    expectClean(runServing(server.url(), server.anonKey(), script));
    const QList<RecordedRequest> asked = api.requests("GET", "/rest/v2/tasks");
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_TRUE(asked.first().query.hasQueryItem("filter"));
    EXPECT_FALSE(asked.last().query.hasQueryItem("filter"));
}
