// The drafting service against a fake chat-completions endpoint: the request it sends, the
// two prompts, and how every answer and failure reaches the caller.
#include "DraftingError.h"
#include "DraftingFixture.h"

#include <QJsonArray>
#include <QTcpServer>

using namespace ovra;
using namespace ovra::test;

namespace {

GmailFullMessage mail(const QString& body = QStringLiteral("Can we meet on Friday?"))
{
    GmailFullMessage m;
    m.messageId = QStringLiteral("m-1");
    m.from = QStringLiteral("Bob Stone <bob@example.org>");
    m.subject = QStringLiteral("Quarterly plan");
    m.bodyPlainText = body;
    return m;
}

class DraftingServiceTest : public DraftingFixture
{};

} // namespace

TEST_F(DraftingServiceTest, sendsOneRequestWithTheKeyAndReturnsTheTrimmedAnswer)
{
    fake.enqueue("POST", kChatPath, chatAnswer(QStringLiteral("  Hi Bob,\n\nFriday works.\n\n")));
    const QString reply = await(drafting.generateReply(mail(), DraftingService::Tone::friendly,
                                                       DraftingService::Length::short_, {}));
    EXPECT_EQ(reply, QStringLiteral("Hi Bob,\n\nFriday works."));

    ASSERT_EQ(chatRequests().size(), 1);
    const RecordedRequest request = chatRequests().first();
    EXPECT_EQ(request.header("Authorization"), "Bearer sk-test");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(body.keys(), (QStringList{"max_tokens", "messages", "model", "temperature"}));
    EXPECT_EQ(body.value("model").toString(), QStringLiteral("gpt-4o-mini"));
    EXPECT_TRUE(request.body.contains("\"max_tokens\":800"));
    EXPECT_DOUBLE_EQ(body.value("temperature").toDouble(), 0.7);
    const QJsonArray messages = body.value("messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().keys(), (QStringList{"content", "role"}));
    EXPECT_EQ(messages[0]["role"].toString(), QStringLiteral("system"));
    EXPECT_EQ(messages[1]["role"].toString(), QStringLiteral("user"));
    EXPECT_TRUE(messages[0]["content"].toString().contains(
        QStringLiteral("- Tone: warm and friendly\n- Length: 2-3 sentences\n")));
}

TEST_F(DraftingServiceTest, replyPromptTakesTheSenderSubjectFirstCharactersAndIntent)
{
    const ChatMessages plain = DraftingService::buildReplyMessages(
        mail(), DraftingService::Tone::professional, DraftingService::Length::medium, QString());
    EXPECT_EQ(plain[1].content,
              QStringLiteral("Original email from: Bob Stone <bob@example.org>\nSubject: Quarterly "
                             "plan\n\n--- Original Message ---\nCan we meet on Friday?\n--- End "
                             "Original Message ---\n\nWrite a reply to this email."));
    EXPECT_TRUE(plain[0].content.startsWith(
        QStringLiteral("You are an email drafting assistant. Write a reply to the email "
                       "below.\n\nGuidelines:\n- Tone: professional and clear\n- Length: a "
                       "short paragraph (4-6 sentences)\n- Start with")));
    EXPECT_TRUE(plain[0].content.endsWith(QStringLiteral("as if you are the person replying")));

    // Spaces are an intent of their own; nothing is trimmed.
    const ChatMessages spaces = DraftingService::buildReplyMessages(
        mail(), DraftingService::Tone::concise, DraftingService::Length::detailed,
        QStringLiteral("  "));
    EXPECT_TRUE(spaces[1].content.endsWith(QStringLiteral("\n\nAdditional context:   ")));

    // 2999 letters, then one emoji of two code points and an accented letter of two: the cut
    // comes after the emoji, counted as one character.
    const QString body = QString(2999, QLatin1Char('a')) + QStringLiteral("\U0001F44D\U0001F3FD") +
                         QStringLiteral("e\u0301") + QStringLiteral("tail");
    const ChatMessages cut = DraftingService::buildReplyMessages(
        mail(body), DraftingService::Tone::formal, DraftingService::Length::short_, {});
    EXPECT_TRUE(cut[1].content.contains(QString(2999, QLatin1Char('a')) +
                                        QStringLiteral("\U0001F44D\U0001F3FD\n--- End")));
}

TEST_F(DraftingServiceTest, modificationSendsTheWholeDraftAndNotTheReceivedBody)
{
    fake.enqueue("POST", kChatPath, chatAnswer(QStringLiteral("Shorter.")));
    const QString draft = QString(5000, QLatin1Char('d'));
    EXPECT_EQ(await(drafting.modifyDraft(draft, mail(QStringLiteral("SECRET BODY")),
                                         DraftModification::shorter)),
              QStringLiteral("Shorter."));
    const QJsonArray messages =
        QJsonDocument::fromJson(chatRequests().first().body).object().value("messages").toArray();
    EXPECT_EQ(messages[0]["content"].toString().size(), 229);
    const QString user = messages[1]["content"].toString();
    EXPECT_EQ(user, QStringLiteral("Original email subject: Quarterly plan\nOriginal email from: "
                                   "Bob Stone <bob@example.org>\n\nCurrent draft:\n---\n") +
                        draft +
                        QStringLiteral("\n---\n\nModification requested: Make this reply shorter "
                                       "and more concise while keeping the key points.\n\nRewrite "
                                       "the draft with this modification applied."));
    EXPECT_FALSE(user.contains(QStringLiteral("SECRET BODY")));
}

TEST_F(DraftingServiceTest, answersThatAreNotADraftBecomeTheirErrors)
{
    struct Case
    {
        const char* name;
        FakeAnswer answer;
        DraftingError::Case expected;
        const char* text;
    };
    const Case cases[] = {
        {"refusedKey", FakeAnswer::text("{}", 401), DraftingError::Case::invalidAPIKey,
         "Invalid API key. Please check your OpenAI API key."},
        {"createdIsNotOk",
         FakeAnswer::json(
             QJsonDocument::fromJson(R"({"choices": [{"message": {"content": "x"}}]})"), 201),
         DraftingError::Case::apiError, "API error (code 201)"},
        {"rateLimitedOnce", FakeAnswer::text("{}", 429), DraftingError::Case::apiError,
         "API error (code 429)"},
        {"serverError", FakeAnswer::text("{}", 500), DraftingError::Case::apiError,
         "API error (code 500)"},
        {"noChoices", FakeAnswer::json(QJsonDocument::fromJson(R"({"choices": []})")),
         DraftingError::Case::invalidResponse, "Invalid response from AI service."},
        {"nullContent",
         FakeAnswer::json(
             QJsonDocument::fromJson(R"({"choices": [{"message": {"content": null}}]})")),
         DraftingError::Case::invalidResponse, "Invalid response from AI service."},
        {"notJson", FakeAnswer::text("<html>"), DraftingError::Case::invalidResponse,
         "Invalid response from AI service."},
    };
    for (const Case& c : cases) {
        const qsizetype before = chatRequests().size();
        fake.enqueue("POST", kChatPath, c.answer);
        const auto error = failureOf<DraftingError>(drafting.generateReply(
            mail(), DraftingService::Tone::professional, DraftingService::Length::medium, {}));
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->errorCase(), c.expected) << c.name;
        EXPECT_EQ(error->errorDescription(), QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(chatRequests().size(), before + 1) << c.name << ": sent once, no retry";
    }
}

TEST_F(DraftingServiceTest, aTransportFailureReachesTheCallerAsItself)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    const DraftingService offline(
        http, aiKeychain, [] { return true; }, QUrl(url + kChatPath));
    const auto error = failureOf<Error>(offline.generateReply(
        mail(), DraftingService::Tone::professional, DraftingService::Length::medium, {}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorKind(), ErrorKind::Network);
    EXPECT_EQ(dynamic_cast<const DraftingError*>(&*error), nullptr);
}

TEST_F(DraftingServiceTest, withoutAKeyOrWithTheAISwitchedOffNothingIsSent)
{
    const auto expectNotConfigured = [&](const char* name) {
        const auto reply = failureOf<DraftingError>(drafting.generateReply(
            mail(), DraftingService::Tone::professional, DraftingService::Length::medium, {}));
        const auto modified = failureOf<DraftingError>(
            drafting.modifyDraft(QStringLiteral("Hi"), mail(), DraftModification::longer));
        for (const auto& error : {reply, modified}) {
            ASSERT_TRUE(error) << name;
            EXPECT_EQ(error->errorCase(), DraftingError::Case::aiNotConfigured) << name;
            EXPECT_EQ(error->errorDescription(),
                      QStringLiteral("AI is not configured. Add your OpenAI API key in Settings."));
        }
        EXPECT_TRUE(chatRequests().isEmpty()) << name;
    };
    aiEnabled = false;
    expectNotConfigured("switchedOff");
    aiEnabled = true;
    storeKey("");
    expectNotConfigured("emptyKey");
}

TEST_F(DraftingServiceTest, theKeyIsNeverSentInClearToAnotherMachine)
{
    // A documentation address: with the guard gone the request would wait for a peer that is
    // not there, then fail as a network error rather than as not configured.
    const DraftingService remote(
        http, aiKeychain, [] { return true; },
        QUrl(QStringLiteral("http://192.0.2.1/v1/chat/completions")));
    const auto error = failureOf<DraftingError>(remote.generateReply(
        mail(), DraftingService::Tone::professional, DraftingService::Length::medium, {}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), DraftingError::Case::aiNotConfigured);

    struct Case
    {
        const char* url;
        bool safe;
    };
    for (const Case& c :
         {Case{"https://api.example.com/v1", true}, Case{"http://127.0.0.1:8080/v1", true},
          Case{"http://[::1]:8080/v1", true}, Case{"http://192.0.2.1/v1", false},
          Case{"http://localhost.example/v1", false}, Case{"ftp://127.0.0.1/v1", false},
          Case{"http://localhost:11434/v1", true}, Case{"http://LocalHost./v1", true},
          Case{"http://models.localhost/v1", false}, Case{"http://notlocalhost/v1", false},
          Case{"http://localhost.localdomain.example/v1", false}})
        EXPECT_EQ(ChatClient::carriesKeySafely(QUrl(QString::fromLatin1(c.url))), c.safe) << c.url;
}

TEST(DraftingEnumerations, rawValuesRoundTripInDeclarationOrder)
{
    EXPECT_EQ(DraftComposerViewModel::tones(),
              (QStringList{"Professional", "Friendly", "Formal", "Concise"}));
    EXPECT_EQ(DraftComposerViewModel::lengths(), (QStringList{"Short", "Medium", "Detailed"}));
    EXPECT_EQ(DraftComposerViewModel::modifications(),
              (QStringList{"Make Shorter", "Make Longer", "More Formal", "More Friendly",
                           "Add Bullet Points", "Simplify Language"}));
    for (const QString& raw : DraftComposerViewModel::modifications())
        EXPECT_EQ(rawValue(*draftModificationFromRawValue(raw)), raw);
    EXPECT_FALSE(toneFromRawValue(QStringLiteral("professional")));
    EXPECT_FALSE(lengthFromRawValue(QStringLiteral("Long")));
}
