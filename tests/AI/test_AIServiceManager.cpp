#include "AIFixtures.h"
#include "AIKeychain.h"
#include "AIServiceManager.h"
#include "Await.h"
#include "HttpClient.h"
#include "InMemoryKeychain.h"
#include "LogCapture.h"
#include "ProxyFake.h"
#include "SummaryCache.h"
#include "TestEnv.h"
#include "UserDefaults.h"
#include "UserSession.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

using namespace ovra;
using namespace ovra::test;

namespace {

const QString kUserA = QStringLiteral("8E0C1F52-0000-4000-8000-0000000000AA");
const QString kUserB = QStringLiteral("8E0C1F52-0000-4000-8000-0000000000BB");

class AIServiceManagerTest : public TempEnv
{
protected:
    void SetUp() override
    {
        TempEnv::SetUp();
        store.save("com.ovra.ai-service", "openai-api-key", "sk-test");
        fake.on("POST", kProxyPath, chatAnswer(summaryJson()));
        openAI.setRetryBaseDelay(std::chrono::milliseconds(10));
        session.begin(kUserA);
    }

    std::unique_ptr<AIServiceManager> makeManager()
    {
        auto manager =
            std::make_unique<AIServiceManager>(openAI, cache, keychain, defaults, session);
        // Let the start-up connection check finish before a test counts requests.
        QSignalSpy status(manager.get(), &AIServiceManager::connectionStatusChanged);
        EXPECT_TRUE(QTest::qWaitFor([&] { return status.count() > 0; }));
        return manager;
    }

    std::optional<AISummaryResult> summarize(AIServiceManager& m, const Signal& s)
    {
        return ovra::test::await(m.summarize(s, {}));
    }

    qsizetype summaryRequests() const
    {
        qsizetype n = 0;
        for (const auto& r : fake.requests("POST", kProxyPath))
            n += bodyOf(r).value("max_tokens").toInt() == 300 ? 1 : 0;
        return n;
    }

    HttpFake fake;
    QNetworkAccessManager network;
    HttpClient http{&network};
    InMemoryKeychain store;
    AIKeychain keychain{store};
    ManualClock clock{nyTime(2026, 12, 14, 10), newYork()};
    UserDefaults defaults{":memory:"};
    SummaryCache cache{defaults, clock};
    OpenAIService openAI{http, keychain, clock,
                         [this]() -> QCoro::Task<AIProxyEndpoint> { co_return endpointOf(fake); }};
    UserSession session;
};

} // namespace

TEST_F(AIServiceManagerTest, NewSummaryIsCachedCountedAndServedWithoutARequest)
{
    auto manager = makeManager();
    const Signal s = aiSignal(SignalSource::gmail);
    ASSERT_TRUE(summarize(*manager, s));
    EXPECT_EQ(cache.getDailyCount(), 1);
    EXPECT_EQ(summaryRequests(), 1);

    // The cache answers even when AI is off, there is no key and the limit is reached.
    manager->setEnabled(false);
    store.remove("com.ovra.ai-service", "openai-api-key");
    defaults.setInteger(AIServiceManager::kDailyLimitKey, 1);
    EXPECT_EQ(summarize(*manager, s)->oneLiner, "Sign the plan");
    EXPECT_EQ(summaryRequests(), 1);
    EXPECT_EQ(cache.getDailyCount(), 1);
}

TEST_F(AIServiceManagerTest, DailyLimitRule)
{
    const struct
    {
        std::optional<qint64> stored;
        qint64 count;
        bool allowed;
    } cases[] = {{std::nullopt, 199, true},
                 {std::nullopt, 200, false},
                 {0, 199, true},
                 {0, 200, false},
                 {-3, 200, false},
                 {5, 4, true},
                 {5, 5, false}};
    auto manager = makeManager();
    int n = 0;
    for (const auto& c : cases) {
        if (c.stored)
            defaults.setInteger(AIServiceManager::kDailyLimitKey, *c.stored);
        else
            defaults.remove(AIServiceManager::kDailyLimitKey);
        cache.getDailyCount();
        defaults.setInteger(SummaryCache::kDailyCountKey, c.count);
        const auto r = summarize(*manager, aiSignal(SignalSource::gmail, QString::number(++n)));
        EXPECT_EQ(r.has_value(), c.allowed)
            << "limit " << c.stored.value_or(0) << " count " << c.count;
    }
}

TEST_F(AIServiceManagerTest, ParallelSummariesCannotPassTheLimit)
{
    defaults.setInteger(AIServiceManager::kDailyLimitKey, 3);
    auto manager = makeManager();
    std::vector<QCoro::Task<std::optional<AISummaryResult>>> tasks;
    for (int i = 0; i < 8; ++i)
        tasks.push_back(manager->summarize(aiSignal(SignalSource::slack, QString::number(i)), {}));
    int summaries = 0;
    for (auto& t : tasks)
        summaries += ovra::test::await(std::move(t)).has_value() ? 1 : 0;
    EXPECT_EQ(summaries, 3);
    EXPECT_EQ(summaryRequests(), 3);
    EXPECT_EQ(cache.getDailyCount(), 3);
}

TEST_F(AIServiceManagerTest, FailedSummaryIsLoggedAndLeavesTheCountAlone)
{
    auto manager = makeManager();
    LogCapture log;
    HttpFake failing;
    failing.on("POST", kProxyPath, FakeAnswer::text("", 401));
    OpenAIService refused{http, keychain, clock,
                          [&]() -> QCoro::Task<AIProxyEndpoint> { co_return endpointOf(failing); }};
    AIServiceManager other(refused, cache, keychain, defaults, session);
    EXPECT_FALSE(ovra::test::await(other.summarize(aiSignal(SignalSource::gmail), {})));
    EXPECT_EQ(cache.getDailyCount(), 0);
    EXPECT_TRUE(log.contains("[AIServiceManager] Signal streaming error: Invalid API key. "
                             "Please check your key in Settings."));
}

// A signs out and B signs in while A's request is out: neither A's summary nor the request
// given back after a refusal reaches B's cache or count.
TEST_F(AIServiceManagerTest, AnswerAfterTheUserChangedLeavesTheNextUsersCacheAlone)
{
    const struct
    {
        const char* name;
        FakeAnswer answer;
    } cases[] = {{"summary", chatAnswer(summaryJson())}, {"refusal", FakeAnswer::text("", 401)}};
    auto manager = makeManager();
    for (const auto& c : cases) {
        session.begin(kUserA);
        fake.on("POST", kProxyPath, [&](const RecordedRequest&) {
            session.end();
            // B's folder: three of today's requests used, no summaries.
            defaults.remove(SummaryCache::kCacheKey);
            defaults.setInteger(SummaryCache::kDailyCountKey, 3);
            defaults.setDate(SummaryCache::kDailyCountDateKey, clock.now());
            cache.reload();
            session.begin(kUserB);
            return c.answer;
        });
        const Signal s = aiSignal(SignalSource::gmail, QString::fromLatin1(c.name));
        EXPECT_FALSE(summarize(*manager, s)) << c.name;
        EXPECT_FALSE(cache.cachedSummary(s.id(), s.timestamp)) << c.name;
        EXPECT_EQ(cache.getDailyCount(), 3) << c.name;
    }
}

TEST_F(AIServiceManagerTest, SwitchPersistsAndRefusesSilently)
{
    {
        auto manager = makeManager();
        EXPECT_TRUE(manager->isEnabled()) << "on when nothing is stored";
        manager->setEnabled(false);
    }
    EXPECT_EQ(defaults.boolean(AIServiceManager::kEnabledKey), false);
    auto restarted = makeManager();
    EXPECT_FALSE(restarted->isEnabled());
    LogCapture log;
    EXPECT_FALSE(summarize(*restarted, aiSignal(SignalSource::gmail)));
    EXPECT_EQ(summaryRequests(), 0);
    EXPECT_FALSE(log.contains("[AIServiceManager]"));
}

TEST_F(AIServiceManagerTest, ConnectionCheck)
{
    auto manager = makeManager();
    EXPECT_EQ(manager->connectionStatus().kind, AIConnectionStatus::Kind::connected);
    EXPECT_EQ(manager->connectionStatusText(), "Connected");

    store.remove("com.ovra.ai-service", "openai-api-key");
    const qsizetype before = fake.requests().size();
    AIServiceManager keyless(openAI, cache, keychain, defaults, session);
    QSignalSpy testing(&keyless, &AIServiceManager::isTestingConnectionChanged);
    ovra::test::await(keyless.checkConnection());
    EXPECT_EQ(keyless.connectionStatus().kind, AIConnectionStatus::Kind::notConfigured);
    EXPECT_EQ(testing.count(), 0);
    EXPECT_EQ(fake.requests().size(), before);
}
