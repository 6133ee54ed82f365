// LinearAPIClient against a fake GraphQL endpoint: the two queries and their variables, GraphQL
// errors, the status mapping, merging without duplicates, and the date forms a reply may mix.
#include "Await.h"
#include "HttpClient.h"
#include "HttpFake.h"
#include "Json.h"
#include "LinearAPIClient.h"
#include "LinearAPIError.h"
#include "LinearFixtures.h"
#include "LogCapture.h"

#include <QNetworkAccessManager>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

class LinearClientTest : public ::testing::Test
{
protected:
    LinearClientTest() { serve(myIssuesReply({}), involvedIssuesReply("me", {})); }

    /// Answers each query by its operation name.
    void serve(QByteArray mine, QByteArray involved, int mineStatus = 200)
    {
        linear.on("POST", "/graphql", [=](const RecordedRequest& r) {
            const QString query =
                QJsonDocument::fromJson(r.body).object().value("query").toString();
            if (query.startsWith("query MyIssues"))
                return FakeAnswer::text(mine, mineStatus);
            return FakeAnswer::text(involved);
        });
    }

    QStringList fetchIds()
    {
        LinearAPIClient client(http, linear.url("/graphql"), {}, "lin-token");
        QStringList ids;
        for (const LinearIssue& issue : await(client.fetchAllIssues()))
            ids.append(issue.id);
        return ids;
    }

    template <typename E> std::optional<E> failure()
    {
        LinearAPIClient client(http, linear.url("/graphql"), {}, "lin-token");
        return failureOf<E>(client.fetchAllIssues());
    }

    HttpFake linear;
    QNetworkAccessManager network;
    HttpClient http{&network};
};

} // namespace

TEST_F(LinearClientTest, SendsBothQueriesWithTheirPageSizes)
{
    // Open issues only, newest first, with every field the records read.
    const QStringList both{R"(state: { type: { nin: ["completed", "canceled"] } })",
                           "orderBy: updatedAt",
                           "identifier title description priority priorityLabel url createdAt "
                           "updatedAt dueDate state { id name type } project { id name } team { "
                           "id name key } assignee { id name email } creator { id name email }"};
    const QStringList mine =
        both + QStringList{"viewer { assignedIssues(", "comments { nodes { id body createdAt user"};
    const QStringList involved =
        both + QStringList{"viewer { id }", "subscribers { nodes { id } }"};
    for (const QString& part : mine)
        EXPECT_TRUE(LinearAPIClient::myIssuesQuery.simplified().contains(part))
            << part.toStdString();
    for (const QString& part : involved)
        EXPECT_TRUE(LinearAPIClient::involvedIssuesQuery.simplified().contains(part))
            << part.toStdString();
    fetchIds();
    const QList<RecordedRequest> sent = linear.requests("POST", "/graphql");
    ASSERT_EQ(sent.size(), 2);
    QHash<QString, QJsonObject> variables;
    for (const RecordedRequest& r : sent) {
        EXPECT_EQ(r.header("Authorization"), "Bearer lin-token");
        EXPECT_EQ(r.header("Content-Type"), "application/json");
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        variables.insert(body.value("query").toString(), body.value("variables").toObject());
    }
    EXPECT_EQ(variables.value(LinearAPIClient::myIssuesQuery), QJsonObject({{"first", 50}}));
    EXPECT_EQ(variables.value(LinearAPIClient::involvedIssuesQuery), QJsonObject({{"first", 30}}));
}

TEST_F(LinearClientTest, MergesAssignedAndSubscribedIssuesOnce)
{
    const LogCapture log;
    serve(myIssuesReply({linearIssue("A", "a"), linearIssue("B", "b"), linearIssue("C", "c")}),
          involvedIssuesReply("me", {subscribed(linearIssue("B", "b"), {"me"}),
                                     subscribed(linearIssue("D", "d"), {"other", "me"}),
                                     subscribed(linearIssue("E", "e"), {"other"}),
                                     linearIssue("F", "f")}));
    EXPECT_EQ(fetchIds(), QStringList({"A", "B", "C", "D"}));
    EXPECT_TRUE(log.contains("Found 3 assigned + 2 involved = 4 total issues"));
}

TEST_F(LinearClientTest, GraphQLErrorsAndStatusesFailTheFetch)
{
    struct Case
    {
        const char* name;
        QByteArray mine;
        int status;
        std::optional<LinearAPIError::Case> expected; // none: a decoding failure
    };
    const QByteArray errorsOnly = R"({"data":null,"errors":[{"message":"Field 'x' unknown"}]})";
    const QByteArray errorsWithData =
        R"({"data":{"viewer":{"assignedIssues":{"nodes":[]}}},"errors":[{"message":"slow"}]})";
    const Case cases[] = {
        {"errors without data", errorsOnly, 200, LinearAPIError::Case::graphqlError},
        {"errors beside data", errorsWithData, 200, LinearAPIError::Case::graphqlError},
        {"error without message", R"({"data":null,"errors":[{"code":1}]})", 200, std::nullopt},
        {"unauthorized", "", 401, LinearAPIError::Case::unauthorized},
        {"forbidden", "", 403, LinearAPIError::Case::forbidden},
        {"rate limited", "", 429, LinearAPIError::Case::rateLimited},
        {"not found is a server error", "", 404, LinearAPIError::Case::serverError},
        {"server error", "secret issue text", 500, LinearAPIError::Case::serverError},
    };
    for (const Case& c : cases) {
        const LogCapture log;
        serve(c.mine, involvedIssuesReply("me", {}), c.status);
        if (!c.expected) {
            EXPECT_TRUE(failure<DecodeError>()) << c.name;
            continue;
        }
        const auto thrown = failure<LinearAPIError>();
        ASSERT_TRUE(thrown) << c.name;
        EXPECT_EQ(thrown->errorCase(), *c.expected) << c.name;
        EXPECT_FALSE(log.contains("secret issue text")) << c.name;
    }
    serve(errorsOnly, involvedIssuesReply("me", {}));
    const auto graphQLError = failure<LinearAPIError>();
    ASSERT_TRUE(graphQLError);
    EXPECT_EQ(graphQLError->errorDescription(), "GraphQL error: Field 'x' unknown");
    serve(R"({"data":{"viewer":{"assignedIssues":{"nodes":[]}}},"errors":[]})",
          involvedIssuesReply("me", {}));
    EXPECT_TRUE(fetchIds().isEmpty()) << "an empty error list is no error";
}

TEST_F(LinearClientTest, AFailedAssignedQueryEndsTheOtherInsteadOfWaitingForIt)
{
    // The involved answer would come after the test's wait limit and the request's 30 s.
    linear.on("POST", "/graphql", [](const RecordedRequest& r) {
        if (QJsonDocument::fromJson(r.body).object().value("query").toString().startsWith(
                "query MyIssues"))
            return FakeAnswer::text("", 500);
        FakeAnswer late = FakeAnswer::text(involvedIssuesReply("me", {}));
        late.delay = std::chrono::seconds(60);
        return late;
    });
    const auto thrown = failure<LinearAPIError>();
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->errorDescription(), "Server error: 500");
}

TEST_F(LinearClientTest, ReadsTheDateFormsAReplyMixes)
{
    QJsonObject withFraction = linearIssue("1", "a");
    QJsonObject whole = linearIssue("2", "b");
    whole["updatedAt"] = "2024-03-02T10:30:00Z";
    QJsonObject day = linearIssue("3", "c");
    day["updatedAt"] = "2024-03-05";
    serve(myIssuesReply({withFraction, whole, day}), involvedIssuesReply("me", {}));
    LinearAPIClient client(http, linear.url("/graphql"), {}, "lin-token");
    const QList<LinearIssue> issues = await(client.fetchAllIssues());
    ASSERT_EQ(issues.size(), 3);
    EXPECT_EQ(issues.at(0).createdAt, QDateTime(QDate(2024, 3, 1), QTime(9, 0), QTimeZone::utc()));
    EXPECT_EQ(issues.at(2).updatedAt, QDateTime(QDate(2024, 3, 5), QTime(0, 0), QTimeZone::utc()));

    day["updatedAt"] = "03/05/2024";
    serve(myIssuesReply({withFraction, day}), involvedIssuesReply("me", {}));
    const auto thrown = failure<DecodeError>();
    ASSERT_TRUE(thrown);
    EXPECT_TRUE(QString::fromUtf8(thrown->what()).contains("Cannot decode date: 03/05/2024"));
}
