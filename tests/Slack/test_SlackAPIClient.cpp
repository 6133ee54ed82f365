// SlackAPIClient against a fake Slack Web API: the requests (path, query order, header), the
// error table including Slack's ok:false refusals, user names and links, the token it picks,
// and the mention scan's filters, order, limit and cost.
#include "APIError.h"
#include "Await.h"
#include "Clock.h"
#include "HttpClient.h"
#include "Json.h"
#include "SlackAPIClient.h"
#include "SlackFixtures.h"

#include <QNetworkAccessManager>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

class SlackClientTest : public ::testing::Test, public SlackStoreFixture
{
protected:
    SlackAPIClient client(const SlackWorkspace& w)
    {
        return SlackAPIClient(http, slack.baseUrl(), w, store, Clock::system());
    }
    SlackAPIClient client() { return client(acme); }

    /// A direct conversation, a group one, a channel the user is in and one they are not.
    void stageWorkspace()
    {
        slack.conversations["im,mpim"] = {
            QJsonObject{{"id", "D1"}, {"is_im", true}},
            QJsonObject{{"id", "G1"}, {"name", "mpdm-ann--bob"}, {"is_mpim", true}}};
        slack.conversations["public_channel,private_channel"] = {
            QJsonObject{{"id", "C1"}, {"name", "general"}, {"is_member", true}},
            QJsonObject{{"id", "C2"}, {"name", "random"}, {"is_member", false}}};
        slack.histories["D1"] = {slackMessage("UANN", "lunch?", "1700000300.000100"),
                                 slackMessage("U0ME", "sure", "1700000400.000000")};
        slack.histories["G1"] = {slackMessage("UBOB", "plans", "1700000100.000000")};
        QJsonObject joined = slackMessage("UBOB", "<@U0ME> has joined", "1700000500.000000");
        joined.insert("subtype", "channel_join");
        slack.histories["C1"] = {slackMessage("UCAT", "<@U0ME> can you review?", "1700000200.5"),
                                 slackMessage("UANN", "<!here> cake", "1700000300.000100"),
                                 slackMessage("U0ME", "<!channel> heads up", "1700000350.0"),
                                 slackMessage("UCAT", "nothing for you", "1700000360.0"), joined};
        slack.histories["C2"] = {slackMessage("UCAT", "<@U0ME> over here", "1700000600.0")};
        slack.users = {{"UANN", "Ann"}, {"UBOB", "Bob"}, {"UCAT", "Cat"}};
    }

    FakeSlack slack;
    QNetworkAccessManager network;
    HttpClient http{&network};
};

} // namespace

TEST_F(SlackClientTest, RequestsCarryTheWorkspaceTokenAndTheirQueryInOrder)
{
    auto c = client();
    await(c.fetchConversations(kToken, "im,mpim", 15));
    await(c.fetchHistory("D1", kToken, QDateTime::fromMSecsSinceEpoch(1700000000123), 5));
    const RecordedRequest list = slack.http.requests().at(0);
    EXPECT_EQ(list.path, "/api/conversations.list");
    EXPECT_EQ(list.header("Authorization"), "Bearer " + kToken.toUtf8());
    const QList<QPair<QString, QString>> expected{
        {"types", "im,mpim"}, {"exclude_archived", "true"}, {"limit", "15"}};
    EXPECT_EQ(list.query.queryItems(QUrl::FullyDecoded), expected);
    const RecordedRequest history = slack.http.requests().at(1);
    EXPECT_EQ(history.query.queryItems(QUrl::FullyDecoded),
              (QList<QPair<QString, QString>>{
                  {"channel", "D1"}, {"limit", "5"}, {"oldest", "1700000000.123"}}));
}

TEST_F(SlackClientTest, ErrorTableTreatsSlacksRefusalsAsUnauthorized)
{
    enum class Expect
    {
        unauthorized,
        httpError,
        rateLimited,
        decodeError,
        // The conversation could not be read: no "no messages".
        unreadable,
    };
    struct Case
    {
        const char* name;
        const char* method;
        FakeAnswer answer;
        Expect expect;
        int status = 0;
    };
    const Case cases[] = {
        {"list 401", "conversations.list", slackError("not_authed", 401), Expect::unauthorized},
        {"list invalid_auth", "conversations.list", slackError("invalid_auth"),
         Expect::unauthorized},
        {"list token_revoked", "conversations.list", slackError("token_revoked"),
         Expect::unauthorized},
        {"list not_authed", "conversations.list", slackError("not_authed"), Expect::unauthorized},
        {"list account_inactive", "conversations.list", slackError("account_inactive"),
         Expect::unauthorized},
        {"list rate limit", "conversations.list", slackError("ratelimited", 429),
         Expect::rateLimited},
        {"list ratelimited", "conversations.list", slackError("ratelimited"), Expect::rateLimited},
        {"list other refusal", "conversations.list", slackError("missing_scope"), Expect::httpError,
         200},
        {"list html page", "conversations.list", FakeAnswer::text("<html>oops</html>", 500),
         Expect::decodeError},
        {"history channel gone", "conversations.history", slackError("channel_not_found"),
         Expect::unreadable},
        {"history missing scope", "conversations.history", slackError("missing_scope"),
         Expect::unreadable},
        {"history ratelimited", "conversations.history", slackError("ratelimited"),
         Expect::rateLimited},
        {"history revoked", "conversations.history", slackError("token_revoked"),
         Expect::unauthorized},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slack.http.enqueue("GET", QStringLiteral("/api/") + c.method, c.answer);
        auto api = client();
        const auto outcome =
            QString(c.method) == "conversations.list"
                ? outcomeOf([&]() -> QCoro::Task<qsizetype> {
                      co_return (co_await api.fetchConversations(kToken, "im", 1)).size();
                  }())
                : outcomeOf([&]() -> QCoro::Task<qsizetype> {
                      co_return (co_await api.fetchHistory("C1", kToken, {}, 1)).size();
                  }());
        switch (c.expect) {
        case Expect::unreadable: {
            const auto error = outcome.errorAs<Error>();
            ASSERT_TRUE(error);
            EXPECT_TRUE(
                QString::fromUtf8(error->what()).startsWith("conversations.history error: "))
                << error->what();
            break;
        }
        case Expect::decodeError:
            EXPECT_TRUE(outcome.errorAs<DecodeError>());
            break;
        case Expect::unauthorized:
        case Expect::httpError:
        case Expect::rateLimited: {
            const auto error = outcome.errorAs<APIError>();
            ASSERT_TRUE(error);
            EXPECT_EQ(error->errorCase(),
                      c.expect == Expect::unauthorized ? APIError::Case::unauthorized
                      : c.expect == Expect::httpError  ? APIError::Case::httpError
                                                       : APIError::Case::rateLimited);
            EXPECT_EQ(error->status(), c.status);
        }
        }
    }
}

TEST_F(SlackClientTest, AuthorNamesAndLinks)
{
    // users.info's documented user: a display name Slack sends as "" when never chosen, the
    // profile's real name, the older top-level real name, and the user name.
    struct Case
    {
        QJsonObject user;
        QString name;
    };
    const auto profile = [](const QString& display, const QString& real) {
        return QJsonObject{{"display_name", display}, {"real_name", real}};
    };
    const Case cases[] = {
        {{{"name", "ann"}, {"real_name", "Ann Old"}, {"profile", profile("annie", "Ann Lee")}},
         "annie"},
        {{{"name", "ann"}, {"real_name", "Ann Old"}, {"profile", profile("", "Ann Lee")}},
         "Ann Lee"},
        {{{"name", "ann"}, {"real_name", "Ann Old"}, {"profile", profile("", "")}}, "Ann Old"},
        {{{"name", "ann"}, {"real_name", ""}, {"profile", profile(" ", "")}}, "ann"},
        {{{"name", "bob"}, {"profile", QJsonObject{}}}, "bob"},
        {{{"name", ""}, {"profile", profile("", "")}}, "Unknown"},
        {{}, "Unknown"},
    };
    auto c = client();
    int n = 0;
    for (const Case& k : cases) {
        const QString id = QStringLiteral("U%1").arg(++n);
        QJsonObject user = k.user;
        user.insert("id", id);
        slack.http.enqueue("GET", "/api/users.info", slackOk({{"user", user}}));
        EXPECT_EQ(await(c.userName(id, kToken)), k.name) << id.toStdString();
    }
    // Looked up once per client.
    EXPECT_EQ(await(c.userName(QString("U1"), kToken)), "annie");
    EXPECT_EQ(await(c.userName(std::nullopt, kToken)), "Unknown");
    EXPECT_EQ(slack.count("users.info"), n);
    // A failed lookup is not kept: asked again.
    EXPECT_EQ(await(c.userName(QString("UX"), kToken)), "Unknown");
    EXPECT_EQ(await(c.userName(QString("UX"), kToken)), "Unknown");
    EXPECT_EQ(slack.count("users.info"), n + 2);

    slack.http.enqueue("GET", "/api/chat.getPermalink", slackOk({{"permalink", "not a url"}}));
    EXPECT_FALSE(await(c.permalink("C1", "1.2", kToken)).has_value());
    EXPECT_TRUE(await(c.permalink("C1", "1.2", kToken)).has_value());
}

TEST_F(SlackClientTest, OnlyTheWorkspacesOwnTeamsTokenIsUsed)
{
    SlackWorkspace bare = acme;
    bare.id = QUuid::createUuid();
    test::await(
        store.saveLegacyItems({"xoxp-other-team", "T9", "Other"}, {"U", "", "", "T9", "Other"}));
    auto other = client(bare);
    EXPECT_TRUE(failureOf<APIError>(other.fetchMentions(20, 48)));
    EXPECT_TRUE(slack.http.requests().isEmpty());

    test::await(
        store.saveLegacyItems({"xoxp-own-team", "T1", "Acme"}, {"U", "", "", "T1", "Acme"}));
    EXPECT_EQ(client(bare).accessToken(), "xoxp-own-team");
    EXPECT_EQ(client().accessToken(), kToken);
}

TEST_F(SlackClientTest, ScanKeepsWhatNeedsTheUserNewestFirst)
{
    stageWorkspace();
    auto c = client();
    const QList<SlackMentionItem> items = await(c.fetchMentions(20, 48));
    QStringList seen;
    for (const SlackMentionItem& item : items)
        seen.append(item.channelId + ':' + item.messageTs);
    // Equal times: the direct message before the channel's; the own and joined messages, the
    // unaddressed one and the channel the user is not in are left out.
    EXPECT_EQ(seen, (QStringList{"D1:1700000300.000100", "C1:1700000300.000100", "C1:1700000200.5",
                                 "G1:1700000100.000000"}));
    EXPECT_EQ(slack.http.requests("GET", "/api/conversations.history").size(), 3);
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].mentionType, SlackMentionType::dmMessage);
    EXPECT_EQ(items[0].channelName, "Ann");
    EXPECT_EQ(items[0].authorId, "UANN");
    EXPECT_EQ(items[1].mentionType, SlackMentionType::channelMention);
    EXPECT_EQ(items[2].mentionType, SlackMentionType::directMention);
    EXPECT_EQ(items[2].channelName, "general");
    EXPECT_EQ(items[2].authorName, "Cat");
    EXPECT_EQ(items[2].timestamp, QDateTime::fromMSecsSinceEpoch(1700000200500));
    EXPECT_EQ(items[3].mentionType, SlackMentionType::groupDM);
    EXPECT_EQ(items[3].channelName, "mpdm-ann--bob");
    EXPECT_EQ(items[0].workspaceId, "T1");
    ASSERT_TRUE(items[0].permalink);
    EXPECT_TRUE(items[0].permalink->path().endsWith("/D1/p1700000300.000100"));
}

TEST_F(SlackClientTest, NamesAndLinksAreLookedUpAfterTheCut)
{
    stageWorkspace();
    auto c = client();
    EXPECT_EQ(await(c.fetchMentions(2, 48)).size(), 2);
    EXPECT_EQ(slack.count("chat.getPermalink"), 2);
    EXPECT_EQ(slack.count("users.info"), 1);
    EXPECT_TRUE(await(c.fetchMentions(0, 48)).isEmpty());
    EXPECT_EQ(slack.count("chat.getPermalink"), 2);
}

TEST_F(SlackClientTest, AFailedChannelListKeepsTheDirectMessages)
{
    stageWorkspace();
    slack.listFailures["public_channel,private_channel"] = slackError("missing_scope");
    auto c = client();
    const QList<SlackMentionItem> items = await(c.fetchMentions(20, 48));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].channelId, "D1");

    // A refused token ends the scan whichever list says so; a failed direct list ends it too.
    slack.listFailures["public_channel,private_channel"] = slackError("token_revoked");
    const auto refused = failureOf<APIError>(c.fetchMentions(20, 48));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->errorCase(), APIError::Case::unauthorized);
    slack.listFailures.clear();
    slack.listFailures["im,mpim"] = FakeAnswer::text("<html/>", 502);
    EXPECT_TRUE(failureOf<DecodeError>(c.fetchMentions(20, 48)));
}

// Slack answers a history it will not give with ok:false: a conversation that cannot be read is
// skipped, a scan that could read none of them fails instead of finding nothing, and a rate
// limit ends the scan.
TEST_F(SlackClientTest, UnreadableConversationsAreSkippedButNoneReadIsAFailure)
{
    stageWorkspace();
    const QString history = QStringLiteral("/api/conversations.history");
    // The scan reads D1, G1, then C1.
    slack.http.enqueue("GET", history, slackError("channel_not_found"));
    auto c = client();
    const QList<SlackMentionItem> items = await(c.fetchMentions(20, 48));
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].channelId, "C1");

    for (const char* code : {"missing_scope", "channel_not_found", "missing_scope"})
        slack.http.enqueue("GET", history, slackError(code));
    const auto none = failureOf<Error>(client().fetchMentions(20, 48));
    ASSERT_TRUE(none);
    EXPECT_STREQ(none->what(), "conversations.history error: missing_scope");

    slack.http.enqueue("GET", history, slackError("missing_scope"));
    slack.http.enqueue("GET", history, slackError("ratelimited"));
    const auto limited = failureOf<APIError>(client().fetchMentions(20, 48));
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->errorCase(), APIError::Case::rateLimited);
    EXPECT_EQ(slack.count("conversations.history"), 3 + 3 + 2);
}
