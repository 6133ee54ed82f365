#include "AIFixtures.h"
#include "SummaryCache.h"
#include "UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

AISummaryResult result(const QString& oneLiner)
{
    AISummaryResult r;
    r.oneLiner = oneLiner;
    r.summary = QStringLiteral("You should reply.");
    r.priority = AISummaryResult::Priority::low;
    r.confidence = 0.5;
    return r;
}

class SummaryCacheTest : public ::testing::Test
{
protected:
    UserDefaults defaults{":memory:"};
    ManualClock clock{nyTime(2026, 12, 14, 10), newYork()};
    SummaryCache cache{defaults, clock};
    const QDateTime itemTime = nyTime(2026, 12, 14, 9);
};

} // namespace

TEST_F(SummaryCacheTest, EntryServesUntilTheItemChanges)
{
    cache.store(result("First"), "gmail:a:1", itemTime);
    EXPECT_EQ(cache.cachedSummary("gmail:a:1", itemTime)->oneLiner, "First");
    EXPECT_TRUE(cache.cachedSummary("gmail:a:1", itemTime.addSecs(-60)));
    EXPECT_FALSE(cache.cachedSummary("gmail:a:1", itemTime.addSecs(1)));
    EXPECT_FALSE(cache.cachedSummary("gmail:a:2", itemTime));
    // A miss removes nothing.
    EXPECT_TRUE(cache.cachedSummary("gmail:a:1", itemTime));
}

TEST_F(SummaryCacheTest, StoreDropsExpiredEntriesThenTheOldestBeyondTheBound)
{
    SummaryCache bounded(defaults, clock, 3);
    const auto storedKeys = [&] {
        return QJsonDocument::fromJson(*defaults.data(SummaryCache::kCacheKey)).object().keys();
    };
    for (const char* key : {"a", "b", "c"}) {
        bounded.store(result(key), key, itemTime);
        clock.advance(3600);
    }
    bounded.store(result("d"), "d", itemTime);
    EXPECT_EQ(storedKeys(), QStringList({"b", "c", "d"})) << "the oldest goes beyond the bound";
    EXPECT_FALSE(bounded.cachedSummary("a", itemTime));

    // b and c are now a week old: both go, although the bound would keep one of them.
    clock.advance(SummaryCache::kEntryLifetimeSeconds - 3600);
    bounded.store(result("e"), "e", itemTime);
    EXPECT_EQ(storedKeys(), QStringList({"d", "e"}));
    EXPECT_EQ(SummaryCache(defaults, clock).cachedSummary("d", itemTime)->oneLiner, "d");
}

TEST_F(SummaryCacheTest, EntriesExpireAfterSevenDaysAndSurviveARestartUntilThen)
{
    cache.store(result("Kept"), "k", itemTime);
    clock.advance(SummaryCache::kEntryLifetimeSeconds - 1);
    EXPECT_TRUE(SummaryCache(defaults, clock).cachedSummary("k", itemTime)) << "reloaded";

    clock.advance(1); // exactly seven days
    EXPECT_TRUE(cache.cachedSummary("k", itemTime));
    EXPECT_FALSE(SummaryCache(defaults, clock).cachedSummary("k", itemTime))
        << "a new launch keeps only younger entries";
    clock.advance(1);
    EXPECT_FALSE(cache.cachedSummary("k", itemTime));
}

TEST_F(SummaryCacheTest, BrokenStoredDataIsAnEmptyCache)
{
    for (const QByteArray& stored :
         {QByteArray("not json"), QByteArray(R"({"k":{"itemId":"k"}})"), QByteArray("[1]")}) {
        defaults.setData(SummaryCache::kCacheKey, stored);
        SummaryCache reloaded(defaults, clock);
        EXPECT_FALSE(reloaded.cachedSummary("k", itemTime));
        reloaded.store(result("New"), "k", itemTime);
        EXPECT_TRUE(SummaryCache(defaults, clock).cachedSummary("k", itemTime));
    }
}

TEST_F(SummaryCacheTest, DailyCountStartsOverAtLocalMidnight)
{
    clock.setNow(nyTime(2026, 12, 14, 23, 59));
    ASSERT_TRUE(cache.reserveDailySlot(200));
    ASSERT_TRUE(cache.reserveDailySlot(200));
    EXPECT_EQ(cache.getDailyCount(), 2);

    // 23:59 in New York is already the next day in UTC; the local day decides.
    EXPECT_EQ(clock.now().toUTC().date(), QDate(2026, 12, 15));
    EXPECT_EQ(cache.getDailyCount(), 2);

    clock.setNow(nyTime(2026, 12, 15, 0, 0));
    EXPECT_EQ(cache.getDailyCount(), 0);
    EXPECT_EQ(defaults.integer(SummaryCache::kDailyCountKey), 0);
    EXPECT_EQ(defaults.date(SummaryCache::kDailyCountDateKey), clock.now());
}

TEST_F(SummaryCacheTest, ReservedSlotsHoldTheLimitAndFailedOnesAreGivenBack)
{
    const auto first = cache.reserveDailySlot(2);
    const auto second = cache.reserveDailySlot(2);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(cache.reserveDailySlot(2));

    cache.releaseDailySlot(*second);
    EXPECT_EQ(cache.getDailyCount(), 1);
    EXPECT_TRUE(cache.reserveDailySlot(2));

    // A slot from yesterday does not lower today's count.
    clock.setNow(nyTime(2026, 12, 15, 8));
    ASSERT_TRUE(cache.reserveDailySlot(2));
    cache.releaseDailySlot(*first);
    EXPECT_EQ(cache.getDailyCount(), 1);
}

TEST_F(SummaryCacheTest, MorningBriefHoldsForTheSamePeriodDayAndCount)
{
    clock.setNow(nyTime(2026, 12, 14, 11, 59));
    cache.saveMorningBrief("Two meetings.", 5);
    EXPECT_EQ(cache.getMorningBrief(5), "Two meetings.");
    EXPECT_FALSE(cache.getMorningBrief(6));

    clock.setNow(nyTime(2026, 12, 14, 12, 0));
    EXPECT_EQ(cache.currentTimePeriod(), "afternoon");
    EXPECT_FALSE(cache.getMorningBrief(5));

    clock.setNow(nyTime(2026, 12, 15, 9, 0));
    EXPECT_FALSE(cache.getMorningBrief(5)) << "same period, next day";

    cache.saveMorningBrief("", 5);
    EXPECT_FALSE(cache.getMorningBrief(5)) << "an empty brief is never served";

    clock.setNow(nyTime(2026, 12, 15, 17, 0));
    EXPECT_EQ(cache.currentTimePeriod(), "evening");
}
