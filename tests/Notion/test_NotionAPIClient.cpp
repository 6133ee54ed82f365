// NotionAPIClient against a fake Notion: the exact requests, the filter window and switches,
// de-duplication, a failing database skipped, page text, and what marking a page done writes.
#include "Await.h"
#include "Clock.h"
#include "HttpClient.h"
#include "HttpFake.h"
#include "LogCapture.h"
#include "NotionAPIClient.h"
#include "NotionAPIError.h"
#include "NotionFixtures.h"

#include <QNetworkAccessManager>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

QString queryPath(const QString& databaseId)
{
    return QStringLiteral("/v1/databases/%1/query").arg(databaseId);
}

class NotionClientTest : public ::testing::Test
{
protected:
    NotionClientTest() { serve({}, {}); }

    NotionAPIClient client(NotionWorkspaceSettings settings = {})
    {
        return NotionAPIClient(http, clock, notion.url("/v1"), notionWorkspace(), "secret-token",
                               settings);
    }

    /// The database search lists `dbs`, the recent-page search answers `recent`.
    void serve(const QJsonArray& dbs, const QJsonArray& recent)
    {
        notion.on("POST", kNotionSearch, [dbs, recent](const RecordedRequest& r) {
            const QJsonObject filter =
                QJsonDocument::fromJson(r.body).object().value("filter").toObject();
            return FakeAnswer::json(results(filter.value("value") == "database" ? dbs : recent));
        });
    }

    QList<NotionPage> fetch(NotionWorkspaceSettings settings = {})
    {
        auto c = client(settings);
        return await(c.fetchActionableItems());
    }

    static QStringList ids(const QList<NotionPage>& pages)
    {
        QStringList out;
        for (const NotionPage& p : pages)
            out.append(p.id);
        return out;
    }

    QString inDays(double days) const
    {
        return json::toIso8601(clock.now().addSecs(qint64(days * 86400)));
    }

    /// A week ahead is 7 days on the user's calendar: across the change to summer time here.
    QString weekAheadPlus(qint64 seconds) const
    {
        return json::toIso8601(clock.addDays(clock.now(), 7).addSecs(seconds));
    }

    HttpFake notion;
    QNetworkAccessManager network;
    HttpClient http{&network};
    ManualClock clock{QDateTime(QDate(2024, 3, 29), QTime(12, 0), QTimeZone::utc()),
                      QTimeZone("Europe/Berlin")};
};

QJsonObject assignedToMe()
{
    return {{"Assignee", peopleProperty({person("user-me", "Ann Example")})}};
}

} // namespace

TEST_F(NotionClientTest, SendsTheDocumentedRequests)
{
    serve({database(notionId(900), "Tasks")}, {});
    notion.on("POST", queryPath(notionId(900)), FakeAnswer::json(results({})));
    fetch();

    const QList<RecordedRequest> searches = notion.requests("POST", kNotionSearch);
    ASSERT_EQ(searches.size(), 2);
    EXPECT_EQ(searches[0].header("Authorization"), "Bearer secret-token");
    EXPECT_EQ(searches[0].header("Notion-Version"), "2022-06-28");
    EXPECT_EQ(searches[0].header("Content-Type"), "application/json");
    EXPECT_EQ(QJsonDocument::fromJson(searches[0].body).object(),
              (QJsonObject{{"filter", QJsonObject{{"property", "object"}, {"value", "database"}}},
                           {"page_size", 100}}));
    EXPECT_EQ(QJsonDocument::fromJson(searches[1].body).object(),
              (QJsonObject{{"filter", QJsonObject{{"property", "object"}, {"value", "page"}}},
                           {"sort", QJsonObject{{"direction", "descending"},
                                                {"timestamp", "last_edited_time"}}},
                           {"page_size", 20}}));
    const QList<RecordedRequest> queries = notion.requests("POST", queryPath(notionId(900)));
    ASSERT_EQ(queries.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(queries[0].body).object(),
              (QJsonObject{{"page_size", 50},
                           {"sorts", QJsonArray{QJsonObject{{"timestamp", "last_edited_time"},
                                                            {"direction", "descending"}}}}}));
}

TEST_F(NotionClientTest, SkipsAFailingDatabaseAndListsARepeatedPageOnce)
{
    const LogCapture log;
    serve({database(notionId(901), "Broken"), database(notionId(902), "Tasks")},
          {page(notionId(2), assignedToMe()), page(notionId(3), assignedToMe())});
    notion.on("POST", queryPath(notionId(901)),
              FakeAnswer::text(R"({"message":"secret page text"})", 400));
    notion.on("POST", queryPath(notionId(902)),
              FakeAnswer::json(results({page(notionId(2), assignedToMe())})));
    EXPECT_EQ(ids(fetch()), QStringList({notionId(2), notionId(3)}));
    EXPECT_TRUE(log.contains("Server error: 400"));
    EXPECT_FALSE(log.contains("secret page text")) << "reply bodies stay out of the log";
}

TEST_F(NotionClientTest, AFailedDatabaseSearchEndsTheFetch)
{
    notion.on("POST", kNotionSearch, FakeAnswer::text("", 401));
    auto c = client();
    const auto error = failureOf<NotionAPIError>(c.fetchActionableItems());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), NotionAPIError::Case::unauthorized);
}

TEST_F(NotionClientTest, TheSwitchesAndTheWindowDecideWhatIsKept)
{
    const QJsonObject someoneElse{{"Assignee", peopleProperty({person("p9", "Bo")})}};
    const auto with = [](QJsonObject properties, const QString& key, const QJsonObject& value) {
        properties.insert(key, value);
        return properties;
    };
    const struct
    {
        const char* name;
        QJsonObject properties;
        NotionWorkspaceSettings settings;
        bool kept;
    } cases[] = {
        {"mine", assignedToMe(), {}, true},
        {"mine by name in another case",
         {{"Owner", peopleProperty({person("other-id", "ann EXAMPLE")})}},
         {},
         true},
        {"someone else's, undated", someoneElse, {}, false},
        {"someone else's, due in a day",
         with(someoneElse, "Due", dateProperty(inDays(1))),
         {},
         true},
        {"due exactly 7 days ahead",
         with(someoneElse, "Due", dateProperty(weekAheadPlus(0))),
         {},
         true},
        {"due 7 days and a second ahead",
         with(someoneElse, "Due", dateProperty(weekAheadPlus(1))),
         {},
         false},
        {"due exactly a day ago", with(someoneElse, "Due", dateProperty(inDays(-1))), {}, true},
        {"due a day and a second ago",
         with(someoneElse, "Due", dateProperty(inDays(-1 - 1.0 / 86400))),
         {},
         false},
        {"unassigned with the switch on", {}, {false, true, false, false}, true},
        {"unassigned with the switch off", {}, {}, false},
        {"done and mine", with(assignedToMe(), "Status", statusProperty("DONE")), {}, false},
        {"done and mine, completed shown",
         with(assignedToMe(), "Status", statusProperty("Done")),
         {true, false, true, true},
         true},
        {"a status that only starts like done",
         with(assignedToMe(), "Status", statusProperty("Done soon")),
         {},
         true},
        {"everything off", assignedToMe(), {false, false, false, false}, false},
    };
    for (const auto& c : cases) {
        serve({}, {page(notionId(5), c.properties)});
        EXPECT_EQ(fetch(c.settings).size(), c.kept ? 1 : 0) << c.name;
    }
}

TEST_F(NotionClientTest, PageTextJoinsTextBlocksAndIsCut)
{
    const QString path = QStringLiteral("/v1/blocks/%1/children").arg(notionId(7));
    notion.enqueue("GET", path,
                   FakeAnswer::json(results({paragraph("  First"), paragraph("Item", "to_do"),
                                             QJsonObject{{"id", "b"}, {"type", "image"}},
                                             paragraph("Last  ", "heading_2")})));
    auto c = client();
    EXPECT_EQ(await(c.fetchPageContent(notionId(7))), "First Item Last");
    EXPECT_EQ(notion.requests("GET", path).at(0).query.queryItemValue("page_size"), "50");

    notion.enqueue("GET", path, FakeAnswer::json(results({paragraph(QString(600, 'a'))})));
    EXPECT_EQ(await(c.fetchPageContent(notionId(7))), QString(500, 'a'));
    notion.enqueue("GET", path, FakeAnswer::json(results({QJsonObject{{"type", "divider"}}})));
    EXPECT_EQ(await(c.fetchPageContent(notionId(7))), std::nullopt) << "undecodable: no text";
}

TEST_F(NotionClientTest, IdsThatAreNotNotionIdsNeverReachAPath)
{
    auto c = client();
    for (const QString& id : {QStringLiteral("../users"), QStringLiteral("abc?x=1"), QString()}) {
        const auto error = failureOf<NotionAPIError>(c.markPageComplete(id));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), NotionAPIError::Case::invalidURL);
        EXPECT_TRUE(failureOf<NotionAPIError>(c.fetchPageContent(id)));
    }
    EXPECT_TRUE(notion.requests().isEmpty());
}

TEST_F(NotionClientTest, MarkingDoneWritesTheColumnsOwnDoneValue)
{
    const QString db = notionId(900);
    const QJsonObject statusSchema{
        {"type", "status"},
        {"status",
         QJsonObject{
             {"options", QJsonArray{QJsonObject{{"id", "o1"}, {"name", "Not started"}},
                                    QJsonObject{{"id", "o3"}, {"name", "Shipped"}}}},
             {"groups",
              QJsonArray{QJsonObject{{"name", "To-do"}, {"option_ids", QJsonArray{"o1"}}},
                         QJsonObject{{"name", "Complete"}, {"option_ids", QJsonArray{"o3"}}}}}}}};
    const QJsonObject selectSchema{
        {"type", "select"},
        {"select",
         QJsonObject{{"options", QJsonArray{QJsonObject{{"id", "s1"}, {"name", "Open"}},
                                            QJsonObject{{"id", "s2"}, {"name", "Finished"}}}}}}};
    notion.on("GET", "/v1/databases/" + db,
              FakeAnswer::json(QJsonDocument(
                  QJsonObject{{"id", db},
                              {"properties", QJsonObject{{"Status", statusSchema},
                                                         {"State", selectSchema},
                                                         {"Stage", selectSchema}}}})));
    const QJsonObject select{{"type", "select"}, {"select", QJsonObject{{"name", "Open"}}}};
    const QJsonObject checkbox{{"type", "checkbox"}, {"checkbox", false}};
    const struct
    {
        const char* name;
        QJsonObject properties;
        QJsonObject written;
    } cases[] = {
        {"status: the first option of the done group",
         {{"Status", statusProperty("Not started")}},
         {{"Status", QJsonObject{{"status", QJsonObject{{"name", "Shipped"}}}}}}},
        {"select before a later checkbox: its done-like option",
         {{"State", select}, {"Done", checkbox}},
         {{"State", QJsonObject{{"select", QJsonObject{{"name", "Finished"}}}}}}},
        {"checkbox", {{"Completed", checkbox}}, {{"Completed", QJsonObject{{"checkbox", true}}}}},
    };
    auto c = client();
    const QString path = "/v1/pages/" + notionId(8);
    for (const auto& cs : cases) {
        notion.enqueue("GET", path,
                       FakeAnswer::json(QJsonDocument(page(notionId(8), cs.properties))));
        notion.enqueue("PATCH", path, FakeAnswer::json(QJsonDocument(QJsonObject{})));
        await(c.markPageComplete(notionId(8)));
        EXPECT_EQ(QJsonDocument::fromJson(notion.requests("PATCH", path).last().body).object(),
                  (QJsonObject{{"properties", cs.written}}))
            << cs.name;
    }
}

TEST_F(NotionClientTest, MarkingDoneFailsWithoutWritingWhenNoDoneValueFits)
{
    const QString db = notionId(900);
    notion.on(
        "GET", "/v1/databases/" + db,
        FakeAnswer::json(QJsonDocument(QJsonObject{
            {"id", db},
            {"properties",
             QJsonObject{
                 {"Status",
                  QJsonObject{{"type", "select"},
                              {"select", QJsonObject{{"options", QJsonArray{QJsonObject{
                                                                     {"id", "s1"},
                                                                     {"name", "Open"}}}}}}}}}}})));
    const QJsonObject richTextStatus{{"type", "rich_text"}, {"rich_text", QJsonArray{}}};
    const struct
    {
        const char* name;
        QJsonObject properties;
        NotionAPIError::Case expected;
    } cases[] = {
        {"no done option",
         {{"Status", QJsonObject{{"type", "select"}, {"select", QJsonValue()}}}},
         NotionAPIError::Case::noDoneOption},
        {"\"Status\" of an unsupported type before \"status\"",
         {{"Status", richTextStatus}, {"status", statusProperty("x")}},
         NotionAPIError::Case::unsupportedPropertyType},
        {"a status column under another name",
         {{"Stage", statusProperty("x")}},
         NotionAPIError::Case::noStatusProperty},
    };
    auto c = client();
    const QString path = "/v1/pages/" + notionId(8);
    for (const auto& cs : cases) {
        notion.enqueue("GET", path,
                       FakeAnswer::json(QJsonDocument(page(notionId(8), cs.properties))));
        const auto error = failureOf<NotionAPIError>(c.markPageComplete(notionId(8)));
        ASSERT_TRUE(error) << cs.name;
        EXPECT_EQ(error->errorCase(), cs.expected) << cs.name;
    }
    notion.enqueue("GET", path, FakeAnswer::text("", 404));
    const auto missing = failureOf<NotionAPIError>(c.markPageComplete(notionId(8)));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->errorCase(), NotionAPIError::Case::notFound);
    EXPECT_TRUE(notion.requests("PATCH", path).isEmpty());
}

TEST_F(NotionClientTest, ADoneOptionThatCannotBeReadSaysWhy)
{
    const QString path = "/v1/pages/" + notionId(8);
    notion.on("GET", "/v1/databases/" + notionId(901), FakeAnswer::text("", 403));
    QJsonObject underAPage = page(notionId(8), {{"Status", statusProperty("Not started")}});
    underAPage["parent"] = QJsonObject{{"type", "page_id"}, {"page_id", notionId(5)}};
    const struct
    {
        QJsonObject page;
        NotionAPIError::Case expected;
        const char* description;
    } cases[] = {
        {underAPage, NotionAPIError::Case::noDoneOption,
         R"(Cannot read the options of "Status": the page is in no database)"},
        {page(notionId(8), {{"Status", statusProperty("Not started")}}, "2024-03-29T10:00:00Z",
              notionId(901)),
         NotionAPIError::Case::forbidden,
         R"(Cannot read the options of "Status": Access forbidden)"},
        {page(notionId(8), {{"Status", statusProperty("Not started")}}, "2024-03-29T10:00:00Z",
              notionId(902)),
         NotionAPIError::Case::notFound,
         R"(Cannot read the options of "Status": Resource not found)"},
    };
    auto c = client();
    for (const auto& cs : cases) {
        const LogCapture log;
        notion.enqueue("GET", path, FakeAnswer::json(QJsonDocument(cs.page)));
        const auto error = failureOf<NotionAPIError>(c.markPageComplete(notionId(8)));
        ASSERT_TRUE(error) << cs.description;
        EXPECT_EQ(error->errorCase(), cs.expected) << cs.description;
        EXPECT_EQ(error->errorDescription(), cs.description);
        EXPECT_TRUE(log.lines().contains(QStringLiteral("[NotionAPI] ") + cs.description));
    }
    EXPECT_TRUE(notion.requests("PATCH", path).isEmpty());
}

TEST_F(NotionClientTest, AFailedUpdateIsThrownAndItsBodyNotLogged)
{
    const LogCapture log;
    const QString path = "/v1/pages/" + notionId(8);
    notion.on(
        "GET", path,
        FakeAnswer::json(QJsonDocument(page(
            notionId(8), {{"Done", QJsonObject{{"type", "checkbox"}, {"checkbox", false}}}}))));
    notion.on("PATCH", path, FakeAnswer::text(R"({"message":"private words"})", 500));
    auto c = client();
    const auto error = failureOf<NotionAPIError>(c.markPageComplete(notionId(8)));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription(), "Server error: 500");
    EXPECT_TRUE(log.contains("PATCH error 500"));
    EXPECT_FALSE(log.contains("private words"));
}
