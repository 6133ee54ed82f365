// The settings' AI block: the switch stores "ai_enabled", and the summaries left today are
// worked out against the stored or default limit, never below zero, and follow the day's
// requests and the day itself while the block is shown.
#include "AIFixtures.h"
#include "AIKeychain.h"
#include "AIServiceManager.h"
#include "AISettingsViewModel.h"
#include "Await.h"
#include "Clock.h"
#include "HttpClient.h"
#include "InMemoryKeychain.h"
#include "OpenAIService.h"
#include "ProxyFake.h"
#include "SummaryCache.h"
#include "UserDefaults.h"
#include "UserSession.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

class AISettingsViewModelTest : public ::testing::Test
{
protected:
    AISettingsViewModelTest()
    {
        session.begin(QStringLiteral("8E0C1F52-0000-4000-8000-0000000000AA"));
    }

    void useToday(qint64 summaries)
    {
        defaults.setInteger(SummaryCache::kDailyCountKey, summaries);
        defaults.setDate(SummaryCache::kDailyCountDateKey, clock.now());
    }

    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(10, 0), Qt::UTC), QTimeZone::utc()};
    UserDefaults defaults{QStringLiteral(":memory:")};
    HttpFake proxy;
    QNetworkAccessManager network;
    HttpClient http{&network};
    InMemoryKeychain store;
    AIKeychain keychain{store};
    SummaryCache cache{defaults, clock};
    OpenAIService openAI{http, keychain, clock,
                         [this]() -> QCoro::Task<AIProxyEndpoint> { co_return endpointOf(proxy); }};
    UserSession session;
    AIServiceManager manager{openAI, cache, keychain, defaults, session};
    AISettingsViewModel model{manager, cache, defaults, clock};
};

} // namespace

TEST_F(AISettingsViewModelTest, SwitchStoresTheSettingAtOnce)
{
    QSignalSpy changed(&model, &AISettingsViewModel::isEnabledChanged);
    ASSERT_TRUE(model.isEnabled());
    model.setProperty("isEnabled", false);
    EXPECT_EQ(defaults.boolean(AIServiceManager::kEnabledKey), false);
    EXPECT_FALSE(manager.isEnabled());
    model.setProperty("isEnabled", true);
    EXPECT_EQ(defaults.boolean(AIServiceManager::kEnabledKey), true);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(AISettingsViewModelTest, RemainingCountAgainstTheLimit)
{
    const struct
    {
        std::optional<qint64> limit;
        qint64 used;
        qint64 remaining;
    } cases[] = {
        {std::nullopt, 0, 200}, // nothing stored
        {0, 0, 200},            // below 1 counts as unset
        {-5, 10, 190},
        {10, 3, 7},
        {5, 8, 0}, // the limit was lowered during the day
    };
    for (const auto& c : cases) {
        if (c.limit)
            defaults.setInteger(AIServiceManager::kDailyLimitKey, *c.limit);
        else
            defaults.remove(AIServiceManager::kDailyLimitKey);
        useToday(c.used);
        EXPECT_EQ(model.remainingToday(), c.remaining) << c.used;
    }
    // Yesterday's count does not count today.
    defaults.remove(AIServiceManager::kDailyLimitKey);
    defaults.setInteger(SummaryCache::kDailyCountKey, 150);
    defaults.setDate(SummaryCache::kDailyCountDateKey, clock.now().addDays(-1));
    EXPECT_EQ(model.remainingToday(), 200);
}

// A summary made while the block is shown takes one off the count at once, and at midnight the
// count starts again.
TEST_F(AISettingsViewModelTest, RemainingCountFollowsTheRequestsAndTheDay)
{
    store.save("com.ovra.ai-service", "openai-api-key", "sk-test");
    proxy.on("POST", kProxyPath, chatAnswer(summaryJson()));
    clock.setNow(QDateTime(QDate(2026, 12, 14), QTime(23, 59, 57), Qt::UTC));
    AISettingsViewModel shown(manager, cache, defaults, clock);
    QSignalSpy changed(&shown, &AISettingsViewModel::remainingTodayChanged);
    ASSERT_EQ(shown.remainingToday(), 200);

    ASSERT_TRUE(await(manager.summarize(aiSignal(SignalSource::gmail), {})));
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(shown.remainingToday(), 199);

    changed.clear();
    clock.advance(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() > 0; }, 10000));
    EXPECT_EQ(shown.remainingToday(), 200);
}
