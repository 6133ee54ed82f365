// TodoistAPIClient against a fake Todoist: the requests each set of switches makes, merging
// without duplicates, the status mapping, closing a task, and what reaches the log.
#include "Await.h"
#include "HttpClient.h"
#include "HttpFake.h"
#include "Json.h"
#include "LogCapture.h"
#include "TodoistAPIClient.h"
#include "TodoistAPIError.h"
#include "TodoistFixtures.h"

#include <QNetworkAccessManager>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

class TodoistClientTest : public ::testing::Test
{
protected:
    TodoistClientTest()
    {
        todoist.on("GET", "/rest/v2/tasks", [](const RecordedRequest& r) {
            const QString filter = r.query.queryItemValue("filter");
            if (filter == TodoistAPIClient::kDueTodayFilter)
                return FakeAnswer::text(jsonArray({todoistTask("1", "a"), todoistTask("2", "b")}));
            if (filter == TodoistAPIClient::kHighPriorityFilter)
                return FakeAnswer::text(jsonArray({todoistTask("2", "b"), todoistTask("3", "c")}));
            return FakeAnswer::text(jsonArray({todoistTask("9", "all")}));
        });
    }

    TodoistAPIClient client(TodoistAccountSettings settings = {})
    {
        return TodoistAPIClient(http, todoist.url("/rest/v2"), todoistAccount(), "secret-token",
                                settings);
    }

    QStringList fetchedIds(TodoistAccountSettings settings)
    {
        auto c = client(settings);
        QStringList ids;
        for (const TodoistTask& t : await(c.fetchActionableTasks()))
            ids.append(t.id);
        return ids;
    }

    /// The filters of the task requests sent, "-" for an unfiltered one.
    QStringList sentFilters() const
    {
        QStringList filters;
        for (const RecordedRequest& r : todoist.requests("GET", "/rest/v2/tasks"))
            filters.append(r.query.hasQueryItem("filter") ? r.query.queryItemValue("filter")
                                                          : QStringLiteral("-"));
        return filters;
    }

    HttpFake todoist;
    QNetworkAccessManager network;
    HttpClient http{&network};
};

} // namespace

TEST_F(TodoistClientTest, EachSetOfSwitchesMakesItsRequestsAndMergesWithoutDuplicates)
{
    struct Case
    {
        const char* name;
        TodoistAccountSettings settings;
        QStringList filters;
        QStringList ids;
    };
    const Case cases[] = {
        {"defaults", {true, true, false, false}, {"today | overdue", "p1 | p2"}, {"1", "2", "3"}},
        {"all tasks wins", {true, true, true, true}, {"-"}, {"9"}},
        {"high priority only", {false, true, false, false}, {"p1 | p2"}, {"2", "3"}},
        {"nothing asked", {false, false, false, true}, {}, {}},
    };
    for (const Case& c : cases) {
        const qsizetype before = todoist.requests().size();
        const LogCapture log;
        EXPECT_EQ(fetchedIds(c.settings), c.ids) << c.name;
        EXPECT_EQ(sentFilters().mid(before), c.filters) << c.name;
        EXPECT_TRUE(log.contains(QStringLiteral("Total actionable tasks: %1").arg(c.ids.size())))
            << c.name;
        EXPECT_EQ(log.contains("showCompleted is enabled"), c.settings.showCompleted) << c.name;
    }
    // The filter travels as one encoded query value, with the token as bearer.
    const RecordedRequest first = todoist.requests("GET", "/rest/v2/tasks").at(0);
    EXPECT_EQ(first.header("Authorization"), "Bearer secret-token");
}

TEST_F(TodoistClientTest, FailuresMapToTheirCasesAndNoBodyReachesTheLog)
{
    struct Case
    {
        int status;
        TodoistAPIError::Case expected;
    };
    const Case cases[] = {{401, TodoistAPIError::Case::unauthorized},
                          {403, TodoistAPIError::Case::forbidden},
                          {404, TodoistAPIError::Case::notFound},
                          {429, TodoistAPIError::Case::rateLimited},
                          {500, TodoistAPIError::Case::serverError}};
    for (const Case& c : cases) {
        const LogCapture log;
        todoist.enqueue("GET", "/rest/v2/projects",
                        FakeAnswer::text("private project Zeta", c.status));
        auto cl = client();
        const auto thrown = failureOf<TodoistAPIError>(cl.fetchProjects());
        ASSERT_TRUE(thrown) << c.status;
        EXPECT_EQ(thrown->errorCase(), c.expected) << c.status;
        EXPECT_FALSE(log.contains("Zeta")) << c.status;
        if (c.status == 500) {
            EXPECT_EQ(thrown->errorDescription(), "Server error: 500");
            EXPECT_TRUE(log.contains("Error 500"));
        }
    }
    // A failing second request fails the whole fetch.
    todoist.enqueue("GET", "/rest/v2/tasks", FakeAnswer::text(jsonArray({todoistTask("1", "a")})));
    todoist.enqueue("GET", "/rest/v2/tasks", FakeAnswer::text("", 429));
    const LogCapture log;
    auto cl = client();
    const auto thrown = failureOf<TodoistAPIError>(cl.fetchActionableTasks());
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->errorCase(), TodoistAPIError::Case::rateLimited);
    EXPECT_FALSE(log.contains("Total actionable tasks"));
    // A list that does not decode reaches the caller.
    todoist.enqueue("GET", "/rest/v2/projects", FakeAnswer::text("{}"));
    EXPECT_TRUE(failureOf<DecodeError>(cl.fetchProjects()));
}

TEST_F(TodoistClientTest, ClosingATaskPostsToItsOwnPathOnly)
{
    todoist.on("POST", "/rest/v2/tasks/*", FakeAnswer::text("", 204));
    auto cl = client();
    await(cl.closeTask("7025"));
    await(cl.closeTask("12/../../projects?x=1"));
    const QList<RecordedRequest> sent = todoist.requests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(0).path, "/rest/v2/tasks/7025/close");
    EXPECT_EQ(sent.at(0).method, "POST");
    EXPECT_EQ(sent.at(1).path, "/rest/v2/tasks/12%2F..%2F..%2Fprojects%3Fx%3D1/close");

    todoist.enqueue("POST", "/rest/v2/tasks/*", FakeAnswer::text("", 404));
    auto refused = failureOf<TodoistAPIError>(cl.closeTask("7025"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->errorCase(), TodoistAPIError::Case::updateFailed);
    EXPECT_EQ(refused->errorDescription(), "Failed to update task");
    todoist.enqueue("POST", "/rest/v2/tasks/*", FakeAnswer::text("", 401));
    refused = failureOf<TodoistAPIError>(cl.closeTask("7025"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->errorCase(), TodoistAPIError::Case::unauthorized);
    EXPECT_TRUE(failureOf<TodoistAPIError>(cl.closeTask("")));
}
