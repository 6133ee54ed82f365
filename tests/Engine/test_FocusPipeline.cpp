#include "Await.h"
#include "EngineFixture.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

class FocusPipelineTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        pipeline = std::make_unique<FocusPipeline>(*ledger, *filter, *scorer, *tracker, clock);
    }

    FocusItem item(const char* id, double confidence) const
    {
        FocusItem focus;
        focus.signal = dm(QString::fromLatin1(id));
        focus.id = focus.signal.id();
        focus.confidence = confidence;
        focus.whyItMatters = QStringLiteral("why");
        focus.scoringBreakdown.baseScore = 10;
        focus.scoringBreakdown.finalScore = 99;
        focus.scoringBreakdown.intent = MessageIntent::directRequest;
        return focus;
    }

    QList<FocusItem> ordered(const QList<FocusItem>& scored)
    {
        return pipeline->applySessionOrder(scored);
    }

    std::unique_ptr<FocusPipeline> pipeline;
};

} // namespace

TEST_F(FocusPipelineTest, SessionOrderKeepsSeenItemsAndPlacesStrongNewcomersAhead)
{
    const QList<FocusItem> first = {item("A", 0.6), item("B", 0.7), item("C", 0.65)};
    const QList<FocusItem> firstResult = ordered(first);
    // The first run keeps the scorer's list as it is.
    EXPECT_EQ(firstResult.first().scoringBreakdown.finalScore, 99);
    EXPECT_EQ(ids(firstResult), (QStringList{"A", "B", "C"}));

    const QList<FocusItem> second =
        ordered({item("D", 0.9), item("B", 0.7), item("A", 0.6), item("E", 0.5)});
    EXPECT_EQ(ids(second), (QStringList{"D", "A", "B", "E"}));
    for (int i = 0; i < second.size(); ++i)
        EXPECT_EQ(second[i].rank, i + 1);
    EXPECT_EQ(pipeline->sessionItemOrder(),
              (QStringList{second[0].id, second[1].id, second[2].id, second[3].id}));
}

TEST_F(FocusPipelineTest, NewcomerPlacement)
{
    struct Case
    {
        const char* name;
        double confidence;
        QStringList expected;
    };
    // The session shows K1 (0.9) then K2 (0.81).
    const Case cases[] = {
        {"at most 0.8 goes last", 0.8, {"K1", "K2", "N"}},
        {"0.85 goes before the first weaker item", 0.85, {"K1", "N", "K2"}},
        {"equal to a kept item goes after it", 0.9, {"K1", "N", "K2"}},
        {"stronger than all goes first", 0.95, {"N", "K1", "K2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pipeline->resetSession();
        ordered({item("K1", 0.9), item("K2", 0.81)});
        EXPECT_EQ(ids(ordered({item("K1", 0.9), item("K2", 0.81), item("N", c.confidence)})),
                  c.expected);
    }
}

TEST_F(FocusPipelineTest, LaterRunsCarryTheShortBreakdown)
{
    ordered({item("A", 0.5)});
    const QList<FocusItem> later = ordered({item("A", 0.875)});
    ASSERT_EQ(later.size(), 1);
    const ScoringBreakdown& breakdown = later[0].scoringBreakdown;
    EXPECT_EQ(breakdown.baseScore, 87);
    EXPECT_EQ(breakdown.finalScore, 87);
    EXPECT_EQ(breakdown.intentAdjustment, 0);
    EXPECT_EQ(breakdown.senderMultiplier, 1.0);
    EXPECT_EQ(breakdown.intent, std::nullopt);
    EXPECT_EQ(breakdown.senderContext, std::nullopt);
    EXPECT_EQ(later[0].whyItMatters, QStringLiteral("why"));

    // An empty list ends the session: the next run is a first run again.
    EXPECT_TRUE(ordered({}).isEmpty());
    EXPECT_TRUE(pipeline->sessionItemOrder().isEmpty());
    EXPECT_EQ(ordered({item("B", 0.5)}).first().scoringBreakdown.finalScore, 99);
}

TEST_F(FocusPipelineTest, LedgerGate)
{
    LogCapture log;
    const auto decide = [&](const char* id, DecisionType type,
                            std::optional<QDateTime> until = std::nullopt) {
        Decision d;
        d.id = QUuid::createUuid();
        d.key = dm(QString::fromLatin1(id)).key;
        d.type = type;
        d.timestamp = kNow.addSecs(-600);
        d.snoozeUntil = until;
        d.signalTitle = QStringLiteral("t");
        ledger->apply(d);
    };
    decide("done", DecisionType::done);
    decide("ignored", DecisionType::ignored);
    decide("reminded", DecisionType::reminded);
    decide("reopened", DecisionType::reopened);
    decide("snoozeNow", DecisionType::snoozed, kNow);
    decide("snoozeLater", DecisionType::snoozed, kNow.addSecs(1));
    decide("snoozeDateless", DecisionType::snoozed);
    QList<Signal> gathered;
    for (const char* id : {"done", "ignored", "reminded", "reopened", "snoozeNow", "snoozeLater",
                           "snoozeDateless", "fresh"})
        gathered.append(dm(QString::fromLatin1(id)));
    Signal promo = dm(QStringLiteral("promo"));
    promo.source = SignalSource::gmail;
    promo.key.source = SignalSource::gmail;
    promo.isPromotional = true;
    gathered.append(promo);

    bool prioritized = false;
    const QList<FocusItem> items =
        ovra::test::await(pipeline->rank(gathered, [&] { prioritized = true; }));

    QStringList passed = ids(items);
    passed.sort();
    EXPECT_EQ(passed,
              (QStringList{"fresh", "reminded", "reopened", "snoozeDateless", "snoozeNow"}));
    EXPECT_TRUE(prioritized);
    EXPECT_FALSE(ledger->decision(dm("snoozeNow").key).has_value());
    EXPECT_FALSE(ledger->decision(dm("snoozeDateless").key).has_value());
    EXPECT_TRUE(ledger->decision(dm("snoozeLater").key).has_value());
    EXPECT_TRUE(log.contains("[AttentionEngine] Gathered 9 signals from all sources"));
    EXPECT_TRUE(log.contains("[AttentionEngine] After ledger gate: 6 signals"));
    EXPECT_TRUE(log.contains("[AttentionEngine] ⛔ Hard excluded 1 promotional/bulk signals"));
    EXPECT_TRUE(log.contains("[AttentionEngine] After hard exclusion gate: 5 signals"));
}
