// The Gmail client against a fake Gmail API: reading a message, saving a draft, and the
// answers it refuses.
#include "APIError.h"
#include "Await.h"
#include "GmailAPIClient.h"
#include "GoogleFixture.h"
#include "OAuthError.h"

#include <QJsonArray>

using namespace ovra;
using namespace ovra::test;

namespace {

const QString kDraftsPath = QStringLiteral("/gmail/v1/users/me/drafts");

class GmailAPIClientTest : public GoogleFixture
{
protected:
    GmailAPIClientTest()
    {
        accountId = QUuid::createUuid();
        test::await(googleKeychain.saveTokens(tokensExpiringIn(3600), accountId));
    }

    GmailAPIClient client()
    {
        return GmailAPIClient(accountId, googleKeychain, http,
                              fake.url(QStringLiteral("/gmail/v1")).toString());
    }

    QUuid accountId;
};

FakeAnswer messageAnswer()
{
    const QByteArray text = "Hello Ann";
    const QJsonObject payload{
        {QStringLiteral("mimeType"), QStringLiteral("text/plain")},
        {QStringLiteral("headers"),
         QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("From")},
                                {QStringLiteral("value"), QStringLiteral("Bob <bob@x.org>")}}}},
        {QStringLiteral("body"),
         QJsonObject{{QStringLiteral("size"), text.size()},
                     {QStringLiteral("data"),
                      QString::fromLatin1(text.toBase64(QByteArray::Base64UrlEncoding))}}}};
    return FakeAnswer::json(
        QJsonDocument(QJsonObject{{QStringLiteral("id"), QStringLiteral("m/1")},
                                  {QStringLiteral("threadId"), QStringLiteral("t1")},
                                  {QStringLiteral("payload"), payload}}));
}

} // namespace

TEST_F(GmailAPIClientTest, readsAMessageWithItsIdAsOnePathSegment)
{
    fake.on("GET", QStringLiteral("/gmail/v1/users/me/messages/*"), messageAnswer());
    const GmailFullMessage message =
        ovra::test::await(client().getMessage(QStringLiteral("m/1?x=../y")));
    EXPECT_EQ(message.from, QStringLiteral("Bob <bob@x.org>"));
    EXPECT_EQ(message.bodyPlainText, QStringLiteral("Hello Ann"));
    const RecordedRequest request = fake.requests().last();
    EXPECT_EQ(request.path, QStringLiteral("/gmail/v1/users/me/messages/m%2F1%3Fx%3D..%2Fy"));
    EXPECT_EQ(request.query.queryItemValue(QStringLiteral("format")), QStringLiteral("full"));
    EXPECT_EQ(request.header("Authorization"), "Bearer a-1");
}

TEST_F(GmailAPIClientTest, savesADraftAndReturnsItsId)
{
    fake.enqueue("POST", kDraftsPath,
                 FakeAnswer::json(QJsonDocument::fromJson(R"({"id": "d-9", "message": {}})")));
    GmailDraft draft;
    draft.to = QStringLiteral("bob@x.org");
    draft.subject = QStringLiteral("Re: plan");
    draft.body = QStringLiteral("Yes.");
    draft.threadId = QStringLiteral("t1");
    EXPECT_EQ(ovra::test::await(client().createDraft(draft)), QStringLiteral("d-9"));
    const RecordedRequest request = fake.requests("POST", kDraftsPath).last();
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Authorization"), "Bearer a-1");
    EXPECT_EQ(request.body, draft.requestBody());
}

TEST_F(GmailAPIClientTest, aRefusalBeforeExpiryIsAnsweredByOneRefresh)
{
    // The stored token has an hour left, yet Gmail refuses it (revoked, or clocks apart).
    const QString messagePath = QStringLiteral("/gmail/v1/users/me/messages/m1");
    fake.enqueue("GET", messagePath, FakeAnswer::text("", 401));
    fake.enqueue("POST", kTokenPath, tokenAnswer(QStringLiteral("a-renewed")));
    fake.enqueue("GET", messagePath, messageAnswer());
    EXPECT_EQ(ovra::test::await(client().getMessage(QStringLiteral("m1"))).from,
              QStringLiteral("Bob <bob@x.org>"));
    EXPECT_EQ(tokenRequests().size(), 1);
    EXPECT_EQ(fake.requests().last().header("Authorization"), "Bearer a-renewed");

    fake.enqueue("POST", kDraftsPath, FakeAnswer::text("", 401));
    fake.enqueue("POST", kTokenPath, tokenAnswer(QStringLiteral("a-3")));
    fake.enqueue("POST", kDraftsPath,
                 FakeAnswer::json(QJsonDocument::fromJson(R"({"id": "d-1"})")));
    EXPECT_EQ(ovra::test::await(client().createDraft(GmailDraft{})), QStringLiteral("d-1"));
    const RecordedRequest saved = fake.requests("POST", kDraftsPath).last();
    EXPECT_EQ(saved.header("Authorization"), "Bearer a-3");
    EXPECT_EQ(saved.header("Content-Type"), "application/json");
}

TEST_F(GmailAPIClientTest, aRefusalWhoseRefreshIsRefusedAsksToReconnect)
{
    fake.enqueue("POST", kDraftsPath, FakeAnswer::text("", 401));
    fake.enqueue("POST", kTokenPath, FakeAnswer::text(R"({"error": "invalid_grant"})", 400));
    const auto error = failureOf<APIError>(client().createDraft(GmailDraft{}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), APIError::Case::unauthorized);
    EXPECT_EQ(fake.requests("POST", kDraftsPath).size(), 1) << "sent again without a new token";

    // A back end that fails for now is no refusal: its error reaches the caller.
    fake.enqueue("POST", kDraftsPath, FakeAnswer::text("", 401));
    fake.enqueue("POST", kTokenPath, FakeAnswer::text("", 503));
    EXPECT_TRUE(failureOf<OAuthError>(client().createDraft(GmailDraft{})));
}

TEST_F(GmailAPIClientTest, failuresReachTheCaller)
{
    struct Case
    {
        const char* name;
        FakeAnswer answer;
        APIError::Case expected;
        int status;
    };
    const Case cases[] = {
        {"unauthorized", FakeAnswer::text("", 401), APIError::Case::unauthorized, 0},
        {"rateLimited", FakeAnswer::text("", 429), APIError::Case::httpError, 429},
        {"unavailable", FakeAnswer::text("", 503), APIError::Case::httpError, 503},
        {"created", FakeAnswer::text("{\"id\": \"d\"}", 201), APIError::Case::httpError, 201},
        {"noId", FakeAnswer::json(QJsonDocument::fromJson(R"({"message": {}})")),
         APIError::Case::invalidResponse, 0},
        {"idNotText", FakeAnswer::json(QJsonDocument::fromJson(R"({"id": 7})")),
         APIError::Case::invalidResponse, 0},
        {"notJson", FakeAnswer::text("<html>"), APIError::Case::invalidResponse, 0},
    };
    for (const Case& c : cases) {
        fake.enqueue("POST", kDraftsPath, c.answer);
        // A refusal is tried once more with a refreshed token, which is refused too.
        if (c.answer.status == 401) {
            fake.enqueue("POST", kTokenPath, tokenAnswer(QStringLiteral("a-2")));
            fake.enqueue("POST", kDraftsPath, c.answer);
        }
        const auto error = failureOf<APIError>(client().createDraft(GmailDraft{}));
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->errorCase(), c.expected) << c.name;
        EXPECT_EQ(error->status(), c.status) << c.name;
    }
    fake.enqueue("GET", QStringLiteral("/gmail/v1/users/me/messages/m1"),
                 FakeAnswer::text("", 503));
    const auto getError = failureOf<APIError>(client().getMessage(QStringLiteral("m1")));
    ASSERT_TRUE(getError);
    EXPECT_EQ(getError->status(), 503);

    // Without tokens nothing is sent.
    const qsizetype sent = fake.requests().size();
    test::await(googleKeychain.deleteTokens(accountId));
    EXPECT_TRUE(failureOf<OAuthError>(client().getMessage(QStringLiteral("m1"))));
    EXPECT_EQ(fake.requests().size(), sent);
}
