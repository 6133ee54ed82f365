// MicrosoftAPIClient against a fake Graph: the exact requests, the status mapping, the
// tolerated chat failure, the merge of unread and flagged mail and cancellation.
#include "Await.h"
#include "Clock.h"
#include "HttpClient.h"
#include "HttpFake.h"
#include "MicrosoftAPIClient.h"
#include "MicrosoftAPIError.h"
#include "MicrosoftFixtures.h"

#include <QNetworkAccessManager>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

const QString kUnread = QStringLiteral("/v1.0/me/mailFolders/inbox/messages");
const QString kFlagged = QStringLiteral("/v1.0/me/messages");
const QString kEvents = QStringLiteral("/v1.0/me/calendarView");
const QString kChats = QStringLiteral("/v1.0/me/chats");

class GraphClientTest : public ::testing::Test
{
protected:
    GraphClientTest()
    {
        for (const QString& path : {kUnread, kFlagged, kEvents, kChats})
            m_graph.on("GET", path, FakeAnswer::json(valueList({})));
    }

    MicrosoftAPIClient client(CancelToken cancel = {})
    {
        return MicrosoftAPIClient(m_http, m_clock, m_graph.url(QStringLiteral("/v1.0")),
                                  microsoftAccount(), QStringLiteral("graph-token"), cancel);
    }

    std::exception_ptr failureOfFetchAll()
    {
        auto c = client();
        return outcomeOf(c.fetchAll()).error;
    }

    HttpFake m_graph;
    QNetworkAccessManager m_network;
    HttpClient m_http{&m_network};
    ManualClock m_clock{QDateTime(QDate(2024, 3, 29), QTime(12, 0), QTimeZone::utc()),
                        QTimeZone("Europe/Berlin")};
};

std::optional<MicrosoftAPIError> apiError(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const MicrosoftAPIError& e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

TEST_F(GraphClientTest, SendsTheQueriesGraphAccepts)
{
    auto c = client();
    await(c.fetchAll());
    const auto query = [&](const QString& path) { return m_graph.requests("GET", path).at(0); };

    const RecordedRequest unread = query(kUnread);
    EXPECT_EQ(unread.header("Authorization"), "Bearer graph-token");
    // "$orderby" names only a property that "$filter" names first (else InefficientFilter).
    EXPECT_EQ(unread.query.queryItemValue("$filter", QUrl::FullyDecoded),
              "receivedDateTime ge 1900-01-01T00:00:00Z and isRead eq false");
    EXPECT_EQ(unread.query.queryItemValue("$orderby", QUrl::FullyDecoded), "receivedDateTime desc");
    EXPECT_EQ(unread.query.queryItemValue("$top"), "30");
    EXPECT_EQ(unread.query.queryItemValue("$select", QUrl::FullyDecoded),
              "id,subject,bodyPreview,from,toRecipients,ccRecipients,receivedDateTime,importance,"
              "hasAttachments,isRead,webLink");

    const RecordedRequest flagged = query(kFlagged);
    EXPECT_EQ(flagged.query.queryItemValue("$filter", QUrl::FullyDecoded),
              "receivedDateTime ge 1900-01-01T00:00:00Z and flag/flagStatus eq 'flagged'");
    EXPECT_EQ(flagged.query.queryItemValue("$orderby", QUrl::FullyDecoded),
              "receivedDateTime desc");
    EXPECT_EQ(flagged.query.queryItemValue("$top"), "20");
    EXPECT_TRUE(flagged.query.queryItemValue("$select").endsWith(",flag"));

    // Three days on in Berlin crosses the change to summer time: 71 hours, not 72.
    const RecordedRequest events = query(kEvents);
    EXPECT_EQ(events.query.queryItemValue("startDateTime"), "2024-03-29T12:00:00Z");
    EXPECT_EQ(events.query.queryItemValue("endDateTime"), "2024-04-01T11:00:00Z");
    EXPECT_EQ(events.query.queryItemValue("$top"), "100") << "Graph pages ten events by default";
    EXPECT_EQ(events.query.queryItemValue("$orderby", QUrl::FullyDecoded), "start/dateTime");

    const RecordedRequest chats = query(kChats);
    EXPECT_EQ(chats.query.queryItemValue("$top"), "15");
    EXPECT_EQ(chats.query.queryItemValue("$expand"), "lastMessagePreview");
    EXPECT_EQ(chats.query.queryItemValue("$orderby", QUrl::FullyDecoded),
              "lastMessagePreview/createdDateTime desc");
    EXPECT_FALSE(chats.query.hasQueryItem("$select"));
}

TEST_F(GraphClientTest, StatusMapping)
{
    struct Case
    {
        int status;
        MicrosoftAPIError::Case expected;
        const char* text;
    };
    const QList<Case> cases{
        {401, MicrosoftAPIError::Case::unauthorized, "Unauthorized - token may be expired"},
        {403, MicrosoftAPIError::Case::forbidden, "Access forbidden"},
        {404, MicrosoftAPIError::Case::notFound, "Resource not found"},
        {429, MicrosoftAPIError::Case::rateLimited, "Rate limited"},
        {500, MicrosoftAPIError::Case::serverError, "Server error: 500"},
        {304, MicrosoftAPIError::Case::serverError, "Server error: 304"},
    };
    for (const Case& c : cases) {
        m_graph.enqueue("GET", kUnread, FakeAnswer::text("oops", c.status));
        auto cl = client();
        const auto error = apiError(outcomeOf(cl.fetchUnreadEmails(30)).error);
        ASSERT_TRUE(error) << c.status;
        EXPECT_EQ(error->errorCase(), c.expected) << c.status;
        EXPECT_EQ(error->errorDescription(), QString::fromLatin1(c.text));
    }
}

TEST_F(GraphClientTest, AFailedChatRequestIsTolerated)
{
    m_graph.on("GET", kChats, FakeAnswer::text("no teams", 403));
    m_graph.on("GET", kUnread, FakeAnswer::json(valueList({messageJson("u1")})));
    auto c = client();
    const MicrosoftFetchResult result = await(c.fetchAll());
    EXPECT_EQ(result.emails.size(), 1);
    EXPECT_TRUE(result.chats.isEmpty());

    m_graph.on("GET", kChats, FakeAnswer::text("", 200));
    auto again = client();
    EXPECT_TRUE(await(again.fetchAll()).chats.isEmpty()) << "an empty body is a decoding failure";
}

TEST_F(GraphClientTest, UnreadThenFlaggedNotAmongThem)
{
    m_graph.on("GET", kUnread,
               FakeAnswer::json(valueList({messageJson("a"), messageJson("both")})));
    QJsonObject flaggedBoth = messageJson("both");
    flaggedBoth["flag"] = QJsonObject{{"flagStatus", "flagged"}};
    m_graph.on("GET", kFlagged,
               FakeAnswer::json(valueList({messageJson("f1"), flaggedBoth, messageJson("f2")})));
    m_graph.on("GET", kEvents, FakeAnswer::json(valueList({eventJson("e1")})));
    m_graph.on("GET", kChats, FakeAnswer::json(valueList({chatJson("c1")})));
    auto c = client();
    const MicrosoftFetchResult result = await(c.fetchAll());
    QStringList ids;
    for (const OutlookMessage& m : result.emails)
        ids.append(m.id);
    EXPECT_EQ(ids, (QStringList{"a", "both", "f1", "f2"}));
    EXPECT_FALSE(result.emails[1].flag) << "kept at its unread place, as the unread list has it";
    EXPECT_EQ(result.events.size(), 1);
    EXPECT_EQ(result.chats.size(), 1);
}

TEST_F(GraphClientTest, TheFirstFailureInRequestOrderFailsTheFetch)
{
    // Unread times out late, flagged is refused at once: the unread failure is the one reported.
    m_graph.on("GET", kUnread, FakeAnswer{200, "{}", {}, std::chrono::milliseconds(300)});
    m_graph.on("GET", kFlagged, FakeAnswer::text("", 429));
    std::exception_ptr error = failureOfFetchAll();
    ASSERT_TRUE(error);
    EXPECT_FALSE(apiError(error)) << "the decoding failure of unread, not flagged's 429";

    m_graph.on("GET", kUnread, FakeAnswer::text("", 401));
    m_graph.on("GET", kFlagged, FakeAnswer::json(valueList({})));
    const auto refused = apiError(failureOfFetchAll());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->errorCase(), MicrosoftAPIError::Case::unauthorized);
}

TEST_F(GraphClientTest, CancellingAbortsTheRequestsInFlight)
{
    m_graph.on("GET", kUnread, FakeAnswer{200, "{\"value\":[]}", {}, std::chrono::seconds(8)});
    const CancelToken cancel;
    auto c = client(cancel);
    auto task = c.fetchAll();
    QTimer::singleShot(50, [cancel] { cancel.cancel(); });
    QElapsedTimer elapsed;
    elapsed.start();
    const auto outcome = outcomeOf(std::move(task));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(errorKindOf(outcome.error), ErrorKind::Cancelled);
    EXPECT_LT(elapsed.elapsed(), 4000);
}
