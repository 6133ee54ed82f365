// The Today screen's view of the real AI services: the availability rule with the stored
// daily limit, and summaries that belong to the item's version.
#include "AIKeychain.h"
#include "AIServiceManager.h"
#include "Clock.h"
#include "HttpClient.h"
#include "HttpFake.h"
#include "InMemoryKeychain.h"
#include "OpenAIService.h"
#include "ServiceTodayAI.h"
#include "SummaryCache.h"
#include "UserDefaults.h"
#include "UserSession.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

struct LimitCase
{
    const char* name;
    std::optional<qint64> storedLimit;
    int usedToday;
    bool available;
};

class ServiceTodayAITest : public ::testing::TestWithParam<LimitCase>
{
protected:
    void SetUp() override
    {
        store.save(QStringLiteral("com.ovra.ai-service"), QStringLiteral("openai-api-key"),
                   "sk-test");
        // The manager checks the connection once at start; let that pass first.
        QSignalSpy checked(&manager, &AIServiceManager::connectionStatusChanged);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !checked.isEmpty(); }, 5000));
    }

    HttpFake fake;
    QNetworkAccessManager network;
    HttpClient http{&network};
    InMemoryKeychain store;
    AIKeychain keychain{store};
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(10, 0), QTimeZone::utc()),
                      QTimeZone::utc()};
    UserDefaults defaults{QStringLiteral(":memory:")};
    SummaryCache cache{defaults, clock};
    OpenAIService openAI{http, keychain, clock, [this]() -> QCoro::Task<AIProxyEndpoint> {
                             co_return AIProxyEndpoint{fake.baseUrl(), QStringLiteral("anon"), true,
                                                       QStringLiteral("token")};
                         }};
    UserSession session;
    AIServiceManager manager{openAI, cache, keychain, defaults, session};
    ServiceTodayAI ai{manager, cache, keychain, openAI, defaults};
};

TEST_P(ServiceTodayAITest, dailyLimitFromTheStoredSetting)
{
    const LimitCase& c = GetParam();
    if (c.storedLimit)
        defaults.setInteger(AIServiceManager::kDailyLimitKey, *c.storedLimit);
    for (int i = 0; i < c.usedToday; ++i)
        ASSERT_TRUE(cache.reserveDailySlot(1000));
    EXPECT_TRUE(ai.isEnabled());
    EXPECT_TRUE(ai.hasAPIKey());
    EXPECT_EQ(ai.isUnderDailyLimit(), c.available);
    // A new day starts the count again.
    clock.advance(24 * 3600);
    EXPECT_TRUE(ai.isUnderDailyLimit());
}

INSTANTIATE_TEST_SUITE_P(Limits, ServiceTodayAITest,
                         ::testing::Values(LimitCase{"defaultBelow", std::nullopt, 199, true},
                                           LimitCase{"defaultReached", std::nullopt, 200, false},
                                           LimitCase{"zeroMeansDefault", 0, 199, true},
                                           LimitCase{"negativeMeansDefault", -3, 199, true},
                                           LimitCase{"fiveReached", 5, 5, false},
                                           LimitCase{"fiveBelow", 5, 4, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
