#include "Await.h"
#include "EngineFixture.h"
#include "HttpFake.h"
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

    QList<FeedbackEvent> eventsOf(const Signal& signal) const
    {
        QList<FeedbackEvent> events;
        for (const FeedbackEvent& event : tracker->events()) {
            if (event.signalId == signal.id())
                events.append(event);
        }
        return events;
    }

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
    EXPECT_EQ(streak->calls[0].streak, 1);
    EXPECT_EQ(streak->calls[0].completedAt, kNow);
    EXPECT_EQ(streak->calls[0].start, QDateTime(kNow.date(), QTime(0, 0), QTimeZone::utc()));

    // A second done the same day keeps the count and updates again.
    engine->markDone(published(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return streak->calls.size() == 2; }));
    EXPECT_EQ(streak->calls[1].streak, 1);
    EXPECT_TRUE(engine->currentFocusItems().isEmpty());

    // The next sync's ledger gate keeps both out.
    EXPECT_TRUE(runSync().isEmpty());
}

TEST_F(EngineDecisionsTest, StreakCountsConsecutiveDaysBackToTheFirstGap)
{
    // Done decisions yesterday and the day before, none three days ago.
    const int daysAgo[] = {1, 2, 4};
    for (int back : daysAgo) {
        clock.setNow(kNow.addDays(-back));
        engine->markDone(dm(QStringLiteral("old%1").arg(back)));
    }
    clock.setNow(kNow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return streak->calls.size() == 3; }));
    // Their uploads ran once the clock had moved on: each carries its own done's day.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(streak->calls[i].completedAt, kNow.addDays(-daysAgo[i]));
        EXPECT_EQ(streak->calls[i].start,
                  QDateTime(kNow.date().addDays(-daysAgo[i]), QTime(0, 0), QTimeZone::utc()));
    }
    engine->markDone(published(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return streak->calls.size() == 4; }));
    EXPECT_EQ(streak->calls.last().streak, 3);
    EXPECT_EQ(streak->calls.last().start,
              QDateTime(kNow.date().addDays(-2), QTime(0, 0), QTimeZone::utc()));
}

TEST_F(EngineDecisionsTest, ADoneAsMidnightPassesCountsForItsOwnDay)
{
    // The clock moves on between readings, and midnight falls right after the done's.
    const QDateTime doneAt(kNow.date(), QTime(23, 59, 59, 999), QTimeZone::utc());
    clock.setNow(doneAt);
    clock.setStep(std::chrono::milliseconds(1));
    engine->markDone(published(0));
    clock.setStep(std::chrono::milliseconds(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return streak->calls.size() == 1; }));
    ASSERT_EQ(ledger->decisions(kNow.addDays(-1)).size(), 1);
    EXPECT_EQ(ledger->decisions(kNow.addDays(-1)).constFirst().timestamp, doneAt);
    EXPECT_EQ(streak->calls[0].completedAt, doneAt);
    EXPECT_EQ(streak->calls[0].streak, 1);
    EXPECT_EQ(streak->calls[0].start, QDateTime(kNow.date(), QTime(0, 0), QTimeZone::utc()));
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
    ASSERT_EQ(eventsOf(a).size(), 1);
    EXPECT_TRUE(eventsOf(a).first().isOpen());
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

TEST_F(EngineDecisionsTest, DoneClosesTheFeedbackEventSoTheStaleRuleLeavesItsSenderAlone)
{
    const Signal a = published(0);
    const Signal b = published(1);
    const QString senderA = SenderGraph::senderKey(a);
    const QString senderB = SenderGraph::senderKey(b);
    const double multiplierBefore = graph->profile(senderA).scoreMultiplier();
    ASSERT_EQ(graph->profile(senderB).scoreMultiplier(), multiplierBefore);

    clock.advance(60);
    engine->markDone(a);
    ASSERT_EQ(eventsOf(a).size(), 1);
    EXPECT_EQ(eventsOf(a).first().action, UserAction::markedDone);
    EXPECT_EQ(eventsOf(a).first().actionAt, kNow.addSecs(60));

    // Two days on, the next start runs the stale rule: only the untouched item counts against
    // its sender.
    clock.advance(2 * 86400);
    ASSERT_EQ(eventsOf(b).size(), 1);
    makeEngine();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !eventsOf(b).first().isOpen(); }));
    EXPECT_EQ(eventsOf(b).first().action, UserAction::ignored);
    EXPECT_EQ(eventsOf(a).first().action, UserAction::markedDone);
    EXPECT_EQ(eventsOf(a).first().actionAt, kNow.addSecs(60));
    EXPECT_EQ(graph->profile(senderA).ignoredCount, 0);
    EXPECT_EQ(graph->profile(senderA).scoreMultiplier(), multiplierBefore);
    EXPECT_EQ(graph->profile(senderB).ignoredCount, 1);
    EXPECT_LT(graph->profile(senderB).scoreMultiplier(), multiplierBefore);

    // The outcome is written in the log's usual form and reads back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tracker->isSavePending(); }));
    const FeedbackTracker reloaded(*graph, path(QStringLiteral("feedback_events.json")), clock);
    EXPECT_EQ(reloaded.events(), tracker->events());
}

TEST_F(EngineDecisionsTest, EachDecisionClosesTheFeedbackEventWithItsOutcome)
{
    struct Case
    {
        const char* id;
        DecisionType type;
        UserAction action;
        int ignoredCount;
    };
    const Case cases[] = {
        {"done", DecisionType::done, UserAction::markedDone, 0},
        {"ignored", DecisionType::ignored, UserAction::ignored, 1},
        {"snoozed", DecisionType::snoozed, UserAction::snoozed, 0},
        {"reminded", DecisionType::reminded, UserAction::snoozed, 0},
    };
    for (const Case& c : cases) {
        const Signal s = dm(QString::fromLatin1(c.id));
        tracker->recordSurfaced(FocusItem{.id = s.id(), .signal = s}, SenderGraph::senderKey(s),
                                std::nullopt);
        engine->recordDecision(c.type, s, kNow.addDays(1), QStringLiteral("r1"));
        ASSERT_EQ(eventsOf(s).size(), 1) << c.id;
        EXPECT_EQ(eventsOf(s).first().action, c.action) << c.id;
        EXPECT_EQ(eventsOf(s).first().actionAt, kNow) << c.id;
    }
    // An explicit ignore counts against the sender at once, and the stale rule never counts
    // a decided item a second time.
    clock.advance(2 * 86400);
    tracker->markStaleAsIgnored();
    for (const Case& c : cases) {
        const Signal s = dm(QString::fromLatin1(c.id));
        EXPECT_EQ(eventsOf(s).first().action, c.action) << c.id;
        EXPECT_EQ(graph->profile(SenderGraph::senderKey(s)).ignoredCount, c.ignoredCount) << c.id;
    }
}

TEST_F(EngineDecisionsTest, AReopenedItemOpensAFreshEventWhenShownAgain)
{
    const Signal a = published(0);
    engine->markDone(a);
    ledger->reopen(a.key);
    // A fresh source: the fake's answer does not outlive its first fetch.
    accountsOf(SyncProvider::slack)->add(QStringLiteral("T1"))->answer = {a};
    ASSERT_TRUE(ids(runSync()).contains(QStringLiteral("a")));
    const QList<FeedbackEvent> events = eventsOf(a);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].action, UserAction::markedDone);
    EXPECT_TRUE(events[1].isOpen());
    EXPECT_EQ(graph->profile(SenderGraph::senderKey(a)).totalCount, 2);
}

TEST_F(EngineDecisionsTest, AnItemDecidedWhileTheRunScoresStaysOutOfThatRun)
{
    const Signal a = published(0);
    const Signal b = published(1);
    // A run that asks the model waits while scoring; the user marks `a` done meanwhile.
    HttpFake model;
    const QString route = QStringLiteral("/v1/chat/completions");
    std::unique_ptr<AttentionEngine> modelEngine;
    model.on("POST", route, [&](const RecordedRequest&) {
        if (!ledger->decision(a.key))
            modelEngine->markDone(a);
        return FakeAnswer::text({}, 500);
    });
    defaults.setBool(QStringLiteral("ai_enabled"), true);
    IntentClassifier::Settings settings;
    settings.endpoint = model.url(route);
    QNetworkAccessManager network;
    HttpClient http(&network);
    IntentClassifier classifier(
        http, defaults, clock, [] { return QStringLiteral("sk-test"); },
        path(QStringLiteral("intent_model.json")), settings);
    SignalScorer modelScorer(*graph, classifier, clock);
    modelEngine = std::make_unique<AttentionEngine>(*ledger, *filter, modelScorer, *tracker, *graph,
                                                    registry, defaults, clock);
    QList<Signal> answer = {a, b};
    for (Signal& s : answer)
        s.snippet = QStringLiteral("Could you send me the figures for the review?");
    accountsOf(SyncProvider::slack)->add(QStringLiteral("T1"))->answer = answer;

    // Decided after the ledger gate: the run still leaves it out of the list, the cache and
    // the session order.
    const QList<FocusItem> items = await(modelEngine->sync());
    ASSERT_TRUE(ledger->decision(a.key).has_value());
    EXPECT_EQ(ids(items), QStringList{"b"});
    EXPECT_EQ(items.first().rank, 1);
    EXPECT_EQ(ids(modelEngine->currentFocusItems()), QStringList{"b"});
    EXPECT_EQ(ids(modelEngine->cachedFocusItems()), QStringList{"b"});
    EXPECT_EQ(modelEngine->sessionItemOrder(), QStringList{b.id()});
    ASSERT_EQ(eventsOf(a).size(), 1);
    EXPECT_EQ(eventsOf(a).first().action, UserAction::markedDone);
    ASSERT_EQ(eventsOf(b).size(), 1);
    EXPECT_TRUE(eventsOf(b).first().isOpen());
    EXPECT_EQ(graph->profile(SenderGraph::senderKey(a)).totalCount, 1);
    modelEngine.reset();
}
