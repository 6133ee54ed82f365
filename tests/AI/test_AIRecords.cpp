#include "AIConnectionStatus.h"
#include "AIKeychain.h"
#include "AIServiceError.h"
#include "AISummaryResult.h"
#include "InMemoryKeychain.h"
#include "Json.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include "AppPaths.h"

using namespace ovra;

namespace {

QJsonObject answer(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

TEST(AISummaryResult, DecodesRequiredKeysAndOptionalFollowUp)
{
    const auto r = AISummaryResult::fromJson(answer(
        R"({"one_liner":"Sign the plan","summary":"You need to sign.","action_items":["Sign"],
            "priority":"high","follow_up_date":null,"confidence":0.8})"));
    EXPECT_EQ(r.oneLiner, "Sign the plan");
    EXPECT_EQ(r.actionItems, QStringList{"Sign"});
    EXPECT_EQ(r.priority, AISummaryResult::Priority::high);
    EXPECT_FALSE(r.followUpDate);
    EXPECT_DOUBLE_EQ(r.confidence, 0.8);
    EXPECT_FALSE(r.toJson().contains("follow_up_date"));

    AISummaryResult withDate = r;
    withDate.followUpDate = QStringLiteral("2026-12-20");
    EXPECT_EQ(AISummaryResult::fromJson(withDate.toJson()), withDate);
}

TEST(AISummaryResult, RefusesIncompleteOrMistypedAnswers)
{
    const char* cases[] = {
        R"({"one_liner":"a","summary":"b","action_items":[],"priority":"medium"})",
        R"({"one_liner":"a","summary":"b","action_items":[],"priority":"urgent","confidence":1})",
        R"({"one_liner":"a","summary":"b","action_items":[1],"priority":"low","confidence":1})",
        R"({"one_liner":"a","summary":"b","action_items":[],"priority":"low","confidence":"1"})",
        R"({"summary":"b","action_items":[],"priority":"low","confidence":1})",
    };
    for (const char* c : cases)
        EXPECT_THROW(AISummaryResult::fromJson(answer(c)), DecodeError) << c;
}

TEST(AIServiceError, DescriptionsOfTheUserFacingCases)
{
    using K = AIServiceError::Kind;
    EXPECT_EQ(AIServiceError::rateLimited(std::nullopt).errorDescription(),
              "Rate limited. Please try again later.");
    EXPECT_EQ(AIServiceError::rateLimited(30).errorDescription(),
              "Rate limited. Retry in 30 seconds.");
    EXPECT_EQ(AIServiceError::networkError("HTTP 404").errorDescription(),
              "Network error: HTTP 404");
    EXPECT_EQ(AIServiceError::parsingFailed("{").errorDescription(),
              "Failed to parse AI response.");
    EXPECT_EQ(AIServiceError::simple(K::notConfigured).errorDescription(),
              "OpenAI API key not configured. Add it in Settings.");
    EXPECT_EQ(AIServiceError::simple(K::dailyLimitReached).errorDescription(),
              "Daily summary limit reached. Resets tomorrow.");
}

TEST(AIConnectionStatus, DisplayTextsAndEquality)
{
    using K = AIConnectionStatus::Kind;
    EXPECT_EQ(AIConnectionStatus{K::connected}.displayText(), "Connected");
    EXPECT_EQ(AIConnectionStatus{K::invalidKey}.displayText(), "Invalid API key");
    EXPECT_EQ(AIConnectionStatus{K::rateLimited}.displayText(), "Rate limited - try again later");
    EXPECT_EQ(AIConnectionStatus{K::notConfigured}.displayText(), "API key not configured");
    EXPECT_EQ(AIConnectionStatus::networkError("HTTP 204").displayText(),
              "Network error: HTTP 204");
    EXPECT_NE(AIConnectionStatus::networkError("a"), AIConnectionStatus::networkError("b"));
}

class AIKeychainTest : public ovra::test::TempEnv
{
protected:
    void TearDown() override
    {
        qunsetenv("OPENAI_API_KEY");
        TempEnv::TearDown();
    }
    void writeSecrets(const QByteArray& json)
    {
        QDir().mkpath(AppPaths::configDir());
        QFile f(AppPaths::configDir() + "/secrets.json");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    }
    InMemoryKeychain store;
};

TEST_F(AIKeychainTest, SecretStoreFirstThenConfiguration)
{
    AIKeychain keychain(store);
    EXPECT_FALSE(keychain.hasAPIKey());

    writeSecrets(R"({"OPENAI_API_KEY": ""})");
    EXPECT_FALSE(keychain.hasAPIKey()) << "an empty configured key is no key";

    writeSecrets(R"({"OPENAI_API_KEY": "sk-file"})");
    store.save("com.ovra.ai-service", "openai-api-key", "");
    EXPECT_EQ(keychain.effectiveAPIKey(), "sk-file") << "an empty stored key falls back";

    store.save("com.ovra.ai-service", "openai-api-key", "sk-store");
    EXPECT_EQ(keychain.effectiveAPIKey(), "sk-store");

    store.setFailing(true);
    EXPECT_EQ(keychain.effectiveAPIKey(), "sk-file") << "an unreachable store is no key";
}
