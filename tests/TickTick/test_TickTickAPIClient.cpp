// TickTickAPIClient against a fake Open API: the inbox first, then each project in order, each
// open task once; a project that fails is skipped, but a refused token or a rate limit on any
// request fails the whole; what reaches the log.
#include "Await.h"
#include "HttpClient.h"
#include "HttpFake.h"
#include "LogCapture.h"
#include "TickTickAPIClient.h"
#include "TickTickAPIError.h"
#include "TickTickFixtures.h"

#include <QNetworkAccessManager>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

const QString kBase = QStringLiteral("/open/v1");

class TickTickClientTest : public ::testing::Test
{
protected:
    TickTickClientTest()
    {
        ticktick.on("GET", kBase + "/project/inbox/data",
                    FakeAnswer::text(projectData({tickTickTask("t1", "inbox1", "Inbox task"),
                                                  tickTickTask("t2", "inbox1", "Done", 2),
                                                  tickTickTask("t1", "inbox1", "Inbox task")})));
        ticktick.on("GET", kBase + "/project",
                    FakeAnswer::text(projectList({tickTickProject("p1", "Home"),
                                                  tickTickProject("p2", "Private plans"),
                                                  tickTickProject("p3", "Work")})));
        ticktick.on("GET", kBase + "/project/p1/data",
                    FakeAnswer::text(projectData({tickTickTask("t3", "p1", "Rent", 1),
                                                  tickTickTask("t1", "p1", "Inbox task")})));
        ticktick.on("GET", kBase + "/project/p2/data", FakeAnswer::text("private plans text", 500));
        ticktick.on("GET", kBase + "/project/p3/data",
                    FakeAnswer::text(projectData({tickTickTask("t4", "p3", "Report")})));
    }

    QCoro::Task<QList<TickTickTask>> fetch()
    {
        client = std::make_unique<TickTickAPIClient>(http, ticktick.url(kBase), TickTickAccount{},
                                                     "tt-token");
        return client->fetchAllIncompleteTasks();
    }

    HttpFake ticktick;
    QNetworkAccessManager network;
    HttpClient http{&network};
    std::unique_ptr<TickTickAPIClient> client;
};

} // namespace

TEST_F(TickTickClientTest, GathersOpenTasksInOrderOnceAndSkipsAFailingProject)
{
    const LogCapture log;
    QStringList ids;
    for (const TickTickTask& task : await(fetch()))
        ids.append(task.id);
    EXPECT_EQ(ids, QStringList({"t1", "t3", "t4"}));
    QStringList paths;
    for (const RecordedRequest& r : ticktick.requests())
        paths.append(r.path);
    EXPECT_EQ(paths, QStringList({kBase + "/project/inbox/data", kBase + "/project",
                                  kBase + "/project/p1/data", kBase + "/project/p2/data",
                                  kBase + "/project/p3/data"}));
    for (const RecordedRequest& r : ticktick.requests()) {
        EXPECT_EQ(r.header("Authorization"), "Bearer tt-token");
        EXPECT_EQ(r.header("Accept"), "application/json");
        EXPECT_EQ(r.header("Content-Type"), "application/json");
    }
    EXPECT_TRUE(log.contains("Total incomplete tasks: 3"));
    // Neither the replies nor the project names reach the log.
    for (const char* fragment : {"private plans text", "Private plans", "Inbox task", "tt-token"})
        EXPECT_FALSE(log.contains(QString::fromLatin1(fragment))) << fragment;
}

TEST_F(TickTickClientTest, ARefusedTokenOrARateLimitAnywhereFailsTheWhole)
{
    struct Case
    {
        const char* name;
        QString path;
        int status;
        TickTickAPIError::Case expected;
    };
    const Case cases[] = {
        {"refused on a project", kBase + "/project/p3/data", 401,
         TickTickAPIError::Case::unauthorized},
        {"limited on the inbox", kBase + "/project/inbox/data", 429,
         TickTickAPIError::Case::rateLimited},
        {"refused on the list", kBase + "/project", 401, TickTickAPIError::Case::unauthorized},
    };
    for (const Case& c : cases) {
        ticktick.enqueue("GET", c.path, FakeAnswer::text("", c.status));
        const auto thrown = failureOf<TickTickAPIError>(fetch());
        ASSERT_TRUE(thrown) << c.name;
        EXPECT_EQ(thrown->errorCase(), c.expected) << c.name;
    }
}

TEST_F(TickTickClientTest, OnlyAnEmptyProjectListIsWarnedAbout)
{
    const QString warning = QStringLiteral("[TickTickAPI] \u26a0\ufe0f Empty projects list - "
                                           "verify you authorized the correct TickTick account");
    for (const QByteArray& reply : {QByteArray("[]"), QByteArray("[ ]"), QByteArray("[]\n")}) {
        ticktick.on("GET", kBase + "/project", FakeAnswer::text(reply));
        const LogCapture log;
        EXPECT_EQ(await(fetch()).size(), 1) << reply.toStdString();
        EXPECT_EQ(log.lines().contains(warning), reply == "[]") << reply.toStdString();
    }
}

TEST_F(TickTickClientTest, ProjectIdsStayInTheirPathSegment)
{
    ticktick.on("GET", kBase + "/project",
                FakeAnswer::text(projectList({tickTickProject("../inbox", "Odd")})));
    ticktick.on("GET", kBase + "/project/*", FakeAnswer::text(projectData({})));
    await(fetch());
    EXPECT_EQ(ticktick.requests().last().path, kBase + "/project/..%2Finbox/data");
}
