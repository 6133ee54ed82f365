#include "EngineFixture.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

class EngineDecisionsTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        streak = std::make_shared<FakeStreakRecorder>();
        registry.setStreakRecorder(streak);
        accountsOf(SyncProvider::slack)->add(QStringLiteral("T1"))->answer = {
            dm(QStringLiteral("a"), 10), dm(QStringLiteral("b"), 20)};
        makeEngine();
        ASSERT_EQ(ids(runSync()), (QStringList{"a", "b"}));
    }

    Signal published(int index) const { return engine->currentFocusItems().at(index).signal; }

    std::shared_ptr<FakeStreakRecorder> streak;
};

} // namespace

TEST_F(EngineDecisionsTest, DoneRecordsTheDecisionRemovesTheItemAndUpdatesTheStreak)
{
    const Signal a = published(0);
    const Signal b = published(1);
    engine->markDone(a);

    const std::optional<Decision> decision = ledger->decision(a.key);
    ASSERT_TRUE(decision.has_value());
    EXPECT_EQ(decision->type, DecisionType::done);
    EXPECT_EQ(decision->signalTitle, a.title);
    EXPECT_EQ(decision->timestamp, kNow);
    EXPECT_EQ(ids(engine->currentFocusItems()), QStringList{"b"});
    EXPECT_EQ(engine->sessionItemOrder(), QStringList{b.id()});
    EXPECT_EQ(ids(engine->cachedFocusItems()), (QStringList{"a", "b"}));
    // The back end is reached after markDone has returned.
    EXPECT_TRUE(streak->calls.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return streak->calls.size() == 1; }));
    EXPECT_EQ(streak->calls[0].first, 1);
    EXPECT_EQ(streak->calls[0].second, QDateTime(kNow.date(), QTime(0, 0), QTimeZone::utc()));

    // A second done the same day keeps the count and updates again.
    engine->markDone(published(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return streak->calls.size() == 2; }));
    EXPECT_EQ(streak->calls[1].first, 1);
    EXPECT_TRUE(engine->currentFocusItems().isEmpty());

    // The next sync's ledger gate keeps both out.
    EXPECT_TRUE(runSync().isEmpty());
}

TEST_F(EngineDecisionsTest, StreakCountsConsecutiveDaysBackToTheFirstGap)
{
    // Done decisions yesterday and the day before, none three days ago.
    for (int daysAgo : {1, 2, 4}) {
        clock.setNow(kNow.addDays(-daysAgo));
        engine->markDone(dm(QStringLiteral("old%1").arg(daysAgo)));
    }
    clock.setNow(kNow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return streak->calls.size() == 3; }));
    engine->markDone(published(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return streak->calls.size() == 4; }));
    EXPECT_EQ(streak->calls.last().first, 3);
    EXPECT_EQ(streak->calls.last().second,
              QDateTime(kNow.date().addDays(-2), QTime(0, 0), QTimeZone::utc()));
}

TEST_F(EngineDecisionsTest, RefusedDecisionsRecordNothing)
{
    LogCapture log;
    const Signal a = published(0);
    struct Case
    {
        DecisionType type;
        std::optional<QDateTime> until;
        std::optional<QString> reminder;
        const char* line;
    };
    const Case cases[] = {
        {DecisionType::snoozed, std::nullopt, QStringLiteral("r1"),
         "[AttentionEngine] Snooze requires snoozeUntil date"},
        {DecisionType::reminded, kNow.addDays(1), std::nullopt,
         "[AttentionEngine] Remind requires reminderId"},
        {DecisionType::reopened, kNow.addDays(1), QStringLiteral("r1"),
         "[AttentionEngine] Use DecisionLedger.reopen() for reopening"},
    };
    for (const Case& c : cases) {
        engine->recordDecision(c.type, a, c.until, c.reminder);
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.line))) << c.line;
    }
    EXPECT_FALSE(ledger->decision(a.key).has_value());
    EXPECT_EQ(engine->currentFocusItems().size(), 2);
    EXPECT_EQ(engine->sessionItemOrder().size(), 2);
}

TEST_F(EngineDecisionsTest, DecisionsKeepOnlyTheFieldsOfTheirType)
{
    const Signal a = published(0);
    const Signal b = published(1);
    engine->recordDecision(DecisionType::done, a, kNow.addDays(1), QStringLiteral("r1"));
    engine->recordDecision(DecisionType::snoozed, b, kNow.addDays(1), QStringLiteral("r1"));
    EXPECT_EQ(ledger->decision(a.key)->snoozeUntil, std::nullopt);
    EXPECT_EQ(ledger->decision(a.key)->reminderId, std::nullopt);
    EXPECT_EQ(ledger->decision(b.key)->snoozeUntil, kNow.addDays(1));
    EXPECT_EQ(ledger->decision(b.key)->reminderId, std::nullopt);
    // Ignore and snooze reach no streak.
    engine->ignore(dm(QStringLiteral("elsewhere")));
    EXPECT_EQ(ledger->decision(dm(QStringLiteral("elsewhere")).key)->type, DecisionType::ignored);
    QCoreApplication::processEvents();
    EXPECT_TRUE(streak->calls.isEmpty());
    EXPECT_TRUE(engine->currentFocusItems().isEmpty());
}
