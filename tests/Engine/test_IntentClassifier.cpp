#include "AIKeyLookup.h"
#include "AppPaths.h"
#include "Await.h"
#include "Clock.h"
#include "HttpClient.h"
#include "HttpFake.h"
#include "InMemoryKeychain.h"
#include "IntentClassifier.h"
#include "LogCapture.h"
#include "TestEnv.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovra;
using namespace std::chrono_literals;
using ovra::test::FakeAnswer;
using ovra::test::HttpFake;
using ovra::test::LogCapture;

namespace {

const QString kPath = QStringLiteral("/v1/chat/completions");
const QTimeZone kZone("America/New_York");

QDateTime newYork(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), kZone);
}

FakeAnswer chatAnswer(const QString& content)
{
    const QJsonObject message{{"role", "assistant"}, {"content", content}};
    return FakeAnswer::json(
        QJsonDocument(QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", message}}}}}));
}

class IntentClassifierTest : public ovra::test::TempEnv
{
protected:
    QString cacheFile() const { return path("intent_cache.json"); }

    std::unique_ptr<IntentClassifier> makeClassifier(QUrl endpoint = {})
    {
        IntentClassifier::Settings settings;
        settings.endpoint = endpoint.isEmpty() ? fake.url(kPath) : endpoint;
        settings.timeout = 300ms;
        settings.saveDelay = 50ms;
        settings.maxCacheEntries = maxCacheEntries;
        return std::make_unique<IntentClassifier>(
            http, defaults, clock, [this] { return key; }, cacheFile(), settings);
    }

    ClassificationResult classify(IntentClassifier& classifier, const QString& id,
                                  const QString& body = QStringLiteral("Can you send the deck?"))
    {
        return ovra::test::await(classifier.classify(body, QStringLiteral("Deck"),
                                                     QStringLiteral("ann@example.com"), id));
    }

    int modelRequests() const { return int(fake.requests("POST", kPath).size()); }

    HttpFake fake;
    QNetworkAccessManager manager;
    HttpClient http{&manager};
    UserDefaults defaults{QStringLiteral(":memory:")};
    // Wednesday 10:00 in New York.
    ManualClock clock{newYork(2025, 3, 12, 10), kZone};
    std::optional<QString> key = QStringLiteral("sk-test-1234");
    int maxCacheEntries = 5000;
};

} // namespace

TEST_F(IntentClassifierTest, HeuristicsTakeTheFirstMatchingTable)
{
    auto classifier = makeClassifier();
    const QString padding(100, QLatin1Char('.'));
    struct Case
    {
        const char* name;
        QString body;
        std::optional<QString> subject;
        MessageIntent intent;
        double confidence;
        std::optional<QDateTime> deadline;
    };
    using I = MessageIntent;
    const Case cases[] = {
        {"short thanks", "thanks, can you check?", {}, I::socialNiceties, 0.7, {}},
        {"long thanks asks", "thanks, can you check?" + padding, {}, I::directRequest, 0.65, {}},
        {"subject counts", "see you", "Thank you", I::socialNiceties, 0.7, {}},
        {"waiting before request",
         "Just following up: can you send the deck?",
         {},
         I::waitingOnYou,
         0.7,
         {}},
        {"sign inside design", "design review", {}, I::directRequest, 0.65, {}},
        {"call inside recall", "recall the numbers", {}, I::scheduling, 0.65, {}},
        {"delegation", "I'll handle it", {}, I::delegationAway, 0.6, {}},
        {"information", "FYI the doc is attached", {}, I::fyiNoAction, 0.6, {}},
        {"nothing", "Lorem ipsum", {}, I::unclear, 0.3, {}},
        {"today without a request", "today was fun", {}, I::unclear, 0.3, {}},
        {"by tomorrow",
         "can you send it by tomorrow",
         {},
         I::directRequest,
         0.65,
         newYork(2025, 3, 13, 10)},
        {"friday beats today",
         "please send by Friday, not today",
         {},
         I::directRequest,
         0.65,
         newYork(2025, 3, 14)},
        {"end of week",
         "please send by end of week",
         {},
         I::directRequest,
         0.65,
         newYork(2025, 3, 14)},
        {"today", "can you do it today", {}, I::directRequest, 0.65, newYork(2025, 3, 12, 17)},
        {"by eod", "please, by EOD", {}, I::directRequest, 0.65, newYork(2025, 3, 12, 17)},
    };
    for (const Case& c : cases) {
        const ClassificationResult r = classifier->classifyWithHeuristics(c.body, c.subject);
        EXPECT_EQ(r.intent, c.intent) << c.name;
        EXPECT_DOUBLE_EQ(r.confidence, c.confidence) << c.name;
        EXPECT_EQ(r.extractedDeadline, c.deadline) << c.name;
        EXPECT_FALSE(r.extractedAsk.has_value()) << c.name;
    }

    // On a Friday "by friday" means the next one.
    clock.setNow(newYork(2025, 3, 14, 9));
    EXPECT_EQ(classifier->classifyWithHeuristics("please, by friday", {}).extractedDeadline,
              newYork(2025, 3, 21));
}

TEST_F(IntentClassifierTest, ModelAnswerIsParsedCachedAndSaved)
{
    fake.enqueue("POST", kPath,
                 chatAnswer("  ```json\n{\"intent\": \"waiting_on_you\", \"confidence\": 1.4, "
                            "\"deadline\": \"2025-03-14\", \"ask\": \"send the deck\"}\n```\n"));
    auto classifier = makeClassifier();
    LogCapture log;
    const QString body = QStringLiteral("Secret plans ") + QString(600, QLatin1Char('x'));
    const ClassificationResult r = classify(*classifier, "gmail:acct:m1", body);

    EXPECT_EQ(r.intent, MessageIntent::waitingOnYou);
    EXPECT_DOUBLE_EQ(r.confidence, 1.0);
    // A calendar date is due by the end of that day in the user's zone, not midnight UTC.
    EXPECT_EQ(r.extractedDeadline, QDateTime(QDate(2025, 3, 14), QTime(23, 59, 59), kZone));
    EXPECT_EQ(r.extractedAsk, "send the deck");
    EXPECT_EQ(r.classifiedAt, clock.now());
    EXPECT_EQ(r.contextText(clock.now()), "Someone is waiting on you with deadline in 2 days");

    ASSERT_EQ(modelRequests(), 1);
    const auto request = fake.requests().first();
    EXPECT_EQ(request.header("Authorization"), "Bearer sk-test-1234");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(sent.value("model").toString(), "gpt-4o-mini");
    EXPECT_EQ(sent.value("max_tokens").toInt(), 100);
    EXPECT_DOUBLE_EQ(sent.value("temperature").toDouble(), 0.1);
    EXPECT_EQ(sent.value("response_format").toObject().value("type").toString(), "json_object");
    const QJsonArray messages = sent.value("messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value("role").toString(), "system");
    EXPECT_EQ(messages[0].toObject().value("content").toString(), IntentClassifier::systemPrompt());
    EXPECT_TRUE(IntentClassifier::systemPrompt().endsWith("in 10 words or null\"}"));
    EXPECT_EQ(messages[1].toObject().value("content").toString(),
              "Subject: Deck\nFrom: ann@example.com\nBody: " + body.left(500));

    EXPECT_TRUE(log.contains("[IntentClassifier] API classified gmail:acct:m1 as waitingOnYou"));
    const QString logged = log.lines().join('\n');
    for (const char* secret : {"sk-test", "Secret plans", "Deck", "ann@example.com"})
        EXPECT_FALSE(logged.contains(secret)) << secret;

    // A cache hit, even from a different text, asks nothing more.
    EXPECT_EQ(classify(*classifier, "gmail:acct:m1", "thanks").intent, MessageIntent::waitingOnYou);
    EXPECT_EQ(modelRequests(), 1);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !classifier->isSavePending(); }, 5000));
    QFile f(cacheFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject saved =
        QJsonDocument::fromJson(f.readAll()).object().value("gmail:acct:m1").toObject();
    EXPECT_EQ(saved.value("classifiedAt").toString(), "2025-03-12T14:00:00Z");
    EXPECT_EQ(saved.value("extractedDeadline").toString(), "2025-03-15T03:59:59Z");
    EXPECT_EQ(makeClassifier()->cacheSize(), 1);
}

TEST_F(IntentClassifierTest, AnswerFieldsAreReadLeniently)
{
    struct Case
    {
        const char* name;
        QString content;
        MessageIntent intent;
        double confidence;
        bool deadline;
        std::optional<QString> ask;
    };
    using I = MessageIntent;
    const Case cases[] = {
        {"label FYI", R"({"intent": "FYI"})", I::fyiNoAction, 0.7, false, {}},
        {"label camel case",
         R"({"intent": "directRequest", "confidence": -0.2})",
         I::directRequest,
         0.0,
         false,
         {}},
        {"unknown label", R"({"intent": "urgent", "confidence": 0.4})", I::unclear, 0.4, false, {}},
        {"null texts",
         R"({"intent": "fyi_no_action", "deadline": "null", "ask": ""})",
         I::fyiNoAction,
         0.7,
         false,
         {}},
        {"date and time is not a date",
         R"({"intent": "scheduling", "deadline": "2025-03-14T10:00:00Z"})",
         I::scheduling,
         0.7,
         false,
         {}},
        {"bare fence",
         "```\n{\"intent\": \"social_niceties\", \"deadline\": \"2025-03-13\"}```",
         I::socialNiceties,
         0.7,
         true,
         {}},
    };
    for (const Case& c : cases)
        fake.enqueue("POST", kPath, chatAnswer(c.content));
    auto classifier = makeClassifier();
    for (const Case& c : cases) {
        const ClassificationResult r = classify(*classifier, QString::fromLatin1(c.name));
        EXPECT_EQ(r.intent, c.intent) << c.name;
        EXPECT_DOUBLE_EQ(r.confidence, c.confidence) << c.name;
        EXPECT_EQ(r.extractedDeadline.has_value(), c.deadline) << c.name;
        EXPECT_EQ(r.extractedAsk, c.ask) << c.name;
    }
    EXPECT_EQ(modelRequests(), int(std::size(cases)));
}

TEST_F(IntentClassifierTest, DeadlineOfADateReadsAsDueUntilThatDayEnds)
{
    struct Case
    {
        const char* name;
        QDateTime now;
        QString deadline;
        QString context;
    };
    const Case cases[] = {
        {"today, in the morning", newYork(2025, 3, 12, 6), "2025-03-12", "deadline in 17 hr."},
        {"today, late at night", newYork(2025, 3, 12, 23, 30), "2025-03-12", "deadline in 29 min."},
        {"yesterday", newYork(2025, 3, 12, 6), "2025-03-11", "deadline 6 hr. ago"},
    };
    auto classifier = makeClassifier();
    for (const Case& c : cases) {
        fake.enqueue(
            "POST", kPath,
            chatAnswer(
                QStringLiteral(R"({"intent": "unclear", "deadline": "%1"})").arg(c.deadline)));
        clock.setNow(c.now);
        const ClassificationResult r = classify(*classifier, QString::fromLatin1(c.name));
        EXPECT_EQ(r.contextText(c.now), c.context) << c.name;
    }
}

TEST_F(IntentClassifierTest, FailuresFallBackToHeuristicsWithoutCaching)
{
    struct Case
    {
        const char* name;
        FakeAnswer answer;
        QString logged;
    };
    FakeAnswer slow = chatAnswer(R"({"intent": "fyi"})");
    slow.delay = 2s;
    const Case cases[] = {
        {"401", FakeAnswer::json(QJsonDocument(QJsonObject{{"error", "bad key"}}), 401),
         "Invalid API key"},
        {"429", FakeAnswer::json(QJsonDocument(QJsonObject{}), 429), "Rate limited"},
        {"500", FakeAnswer::text("oops", 500), "API error: 500"},
        {"no choices", FakeAnswer::json(QJsonDocument(QJsonObject{{"id", "x"}})),
         "Invalid response"},
        {"content not a string",
         FakeAnswer::json(QJsonDocument(QJsonObject{
             {"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", 3}}}}}}})),
         "Invalid response"},
        {"content not JSON", chatAnswer("I think it is a request"), "Failed to parse response"},
        {"no intent", chatAnswer(R"({"confidence": 0.9})"), "Failed to parse response"},
        {"timeout", slow, "timed out"},
    };
    auto classifier = makeClassifier();
    for (const Case& c : cases) {
        const ClassificationResult expected =
            classifier->classifyWithHeuristics("Can you send the deck?", QStringLiteral("Deck"));
        fake.enqueue("POST", kPath, c.answer);
        fake.enqueue("POST", kPath, c.answer);
        const int before = modelRequests();
        LogCapture log;
        const QString id = QString::fromLatin1(c.name);
        EXPECT_EQ(classify(*classifier, id), expected) << c.name;
        EXPECT_TRUE(
            log.contains("[IntentClassifier] API failed, falling back to heuristics: " + c.logged))
            << c.name;
        EXPECT_TRUE(log.contains("[IntentClassifier] Heuristics classified " + id)) << c.name;
        // Not cached, yet not asked again at the next sync: only once the back-off has passed.
        classify(*classifier, id);
        EXPECT_EQ(modelRequests(), before + 1) << c.name;
        clock.advance(3599);
        classify(*classifier, id);
        EXPECT_EQ(modelRequests(), before + 1) << c.name;
        clock.advance(1);
        classify(*classifier, id);
        EXPECT_EQ(modelRequests(), before + 2) << c.name;
    }
    EXPECT_EQ(classifier->cacheSize(), 0);
    EXPECT_FALSE(classifier->isSavePending());
}

TEST_F(IntentClassifierTest, ContentGoesOutOnlyWithAKeyTheSwitchOnAndASafeEndpoint)
{
    fake.on("POST", kPath, chatAnswer(R"({"intent": "scheduling"})"));
    struct Case
    {
        const char* name;
        std::optional<QString> key;
        std::optional<bool> aiEnabled;
        QUrl endpoint;
        bool asks;
    };
    const Case cases[] = {
        {"switch unset means on", "sk-1", std::nullopt, {}, true},
        {"switch on", "sk-1", true, {}, true},
        {"switch off", "sk-1", false, {}, false},
        {"no key", std::nullopt, true, {}, false},
        {"empty key", QString(), true, {}, false},
        {"plain http off loopback", "sk-1", true, QUrl("http://192.0.2.1/v1/chat/completions"),
         false},
    };
    for (const Case& c : cases) {
        key = c.key;
        if (c.aiEnabled)
            defaults.setBool("ai_enabled", *c.aiEnabled);
        else
            defaults.remove("ai_enabled");
        auto classifier = makeClassifier(c.endpoint);
        const int before = modelRequests();
        LogCapture log;
        const ClassificationResult r = classify(*classifier, QString::fromLatin1(c.name));
        EXPECT_EQ(modelRequests() - before, c.asks ? 1 : 0) << c.name;
        EXPECT_EQ(r.intent, c.asks ? MessageIntent::scheduling : MessageIntent::directRequest)
            << c.name;
        EXPECT_FALSE(log.contains("API failed")) << c.name;
    }
}

TEST_F(IntentClassifierTest, CacheEntriesAgeOutOnlyWhenLoaded)
{
    fake.on("POST", kPath, chatAnswer(R"({"intent": "scheduling"})"));
    auto classifier = makeClassifier();
    classify(*classifier, "old");
    clock.advance(8 * 86400);
    classify(*classifier, "old");
    EXPECT_EQ(modelRequests(), 1);

    clock.advance(-8 * 86400);
    const auto entry = [&](qint64 ageSeconds) {
        ClassificationResult r;
        r.intent = MessageIntent::fyiNoAction;
        r.classifiedAt = clock.now().addSecs(-ageSeconds);
        return r.toJson();
    };
    const auto write = [&](const QJsonObject& root) {
        QFile f(cacheFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(root).toJson());
    };
    write({{"young", entry(604799)}, {"stale", entry(604800)}});
    LogCapture log;
    classifier = makeClassifier();
    EXPECT_EQ(classifier->cacheSize(), 1);
    EXPECT_TRUE(log.contains("[IntentClassifier] Loaded 1 cached classifications"));
    EXPECT_EQ(classify(*classifier, "young").intent, MessageIntent::fyiNoAction);
    EXPECT_EQ(classify(*classifier, "stale").intent, MessageIntent::scheduling);

    QJsonObject bad = entry(10);
    bad.insert("intent", "urgent");
    write({{"young", entry(10)}, {"bad", bad}});
    EXPECT_EQ(makeClassifier()->cacheSize(), 0);
    EXPECT_TRUE(log.contains("[IntentClassifier] Failed to load cache: "));
}

TEST_F(IntentClassifierTest, InsertDropsExpiredEntriesThenTheOldestBeyondTheBound)
{
    fake.on("POST", kPath, chatAnswer(R"({"intent": "scheduling"})"));
    maxCacheEntries = 2;
    auto classifier = makeClassifier();
    for (const char* id : {"a", "b", "c"}) {
        classify(*classifier, id);
        clock.advance(60);
    }
    EXPECT_EQ(classifier->cacheSize(), 2);
    classify(*classifier, "b");
    classify(*classifier, "c");
    EXPECT_EQ(modelRequests(), 3) << "the two newest stay";
    classify(*classifier, "a");
    EXPECT_EQ(modelRequests(), 4) << "the oldest was dropped";

    // A week on, the next insert drops every entry of that age, below the bound as well.
    clock.advance(7 * 86400);
    classify(*classifier, "d");
    EXPECT_EQ(classifier->cacheSize(), 1);
}

TEST_F(IntentClassifierTest, KeyComesFromTheSecretStoreThenTheConfiguration)
{
    InMemoryKeychain keychain;
    const AIKeyLookup lookup(keychain);
    qunsetenv("OPENAI_API_KEY");
    EXPECT_FALSE(lookup.effectiveAPIKey().has_value());

    QFile secrets(QDir(AppPaths::configDir()).filePath("secrets.json"));
    ASSERT_TRUE(secrets.open(QIODevice::WriteOnly));
    secrets.write(R"({"OPENAI_API_KEY": "sk-file"})");
    secrets.close();
    EXPECT_EQ(lookup.effectiveAPIKey(), "sk-file");

    keychain.save("com.ovra.ai-service", "openai-api-key", "");
    EXPECT_EQ(lookup.effectiveAPIKey(), "sk-file");
    keychain.save("com.ovra.ai-service", "openai-api-key", "sk-keychain");
    EXPECT_EQ(lookup.effectiveAPIKey(), "sk-keychain");
    keychain.save("com.ovra.ai-service", "openai-api-key", QByteArray("\xff\xfe", 2));
    EXPECT_EQ(lookup.effectiveAPIKey(), "sk-file");
    keychain.setFailing(true);
    EXPECT_EQ(lookup.effectiveAPIKey(), "sk-file");
}
