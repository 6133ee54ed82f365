// The Today view model over a fake engine and AI: the order of a load, overlapping loads,
// the AI availability rule, brief reuse, summaries per item version, the Google events, and
// answers that arrive after the user changed.
#include "LogCapture.h"
#include "MorningBriefGenerator.h"
#include "TodayFixture.h"

#include <QSignalSpy>

using namespace ovra;
using namespace ovra::test;

namespace {

using TodayViewModelTest = TodayFixture;

TEST_F(TodayViewModelTest, loadShowsTheCacheAtOnceThenTheSyncThenBriefAndSummaries)
{
    const FocusItem a = item(SignalSource::slack, QStringLiteral("a"));
    const FocusItem b = item(SignalSource::gmail, QStringLiteral("b"));
    const FocusItem c = item(SignalSource::calendar, QStringLiteral("c"));
    engine.cached = {a, b};
    engine.answer = {b, c};
    ai.summaries.insert(b.id, summary(QStringLiteral("Reply to Bea")));
    engine.gate.close();

    auto finished = start(vm->load());
    EXPECT_EQ(ids(), (QStringList{"a", "b"}));
    EXPECT_TRUE(vm->isLoading());
    const MorningBriefGenerator rules(clock);
    EXPECT_EQ(vm->morningBriefText(), rules.generate({a, b}, kNow));
    EXPECT_EQ(ai.briefRequests, 0);
    EXPECT_TRUE(ai.requested.isEmpty());

    engine.gate.open();
    ASSERT_TRUE(finish(finished));
    EXPECT_EQ(ids(), (QStringList{"b", "c"}));
    EXPECT_FALSE(vm->isLoading());
    EXPECT_EQ(vm->morningBriefText(), QStringLiteral("AI brief"));
    EXPECT_EQ(ai.storedBrief, std::pair(QStringLiteral("AI brief"), qsizetype(2)));
    EXPECT_EQ(ai.requested, (QStringList{b.id, c.id}));
    EXPECT_EQ(vm->aiSummary(b)->oneLiner, QStringLiteral("Reply to Bea"));
    EXPECT_EQ(vm->aiSummaryStatus(b), AISummaryStatus::completed());
    EXPECT_EQ(vm->aiSummaryStatus(c), AISummaryStatus::failed());
    // The row shows the AI one-liner when there is one, else the engine's reason.
    EXPECT_EQ(role(b.id, FocusItemListModel::ExplanationRole).toString(),
              QStringLiteral("Reply to Bea"));
    EXPECT_EQ(role(c.id, FocusItemListModel::ExplanationRole).toString(), c.whyItMatters);
    EXPECT_EQ(role(c.id, FocusItemListModel::AIStatusRole).toString(), QStringLiteral("failed"));
}

TEST_F(TodayViewModelTest, aSyncWithNoItemsKeepsTheOldListWhileItRunsThenEmptiesIt)
{
    engine.answer = {item(SignalSource::slack, QStringLiteral("a"))};
    ASSERT_TRUE(finish(start(vm->load())));
    const int briefs = ai.briefRequests;

    engine.answer = {};
    engine.gate.close();
    LogCapture logs;
    auto finished = start(vm->syncAndLoad());
    EXPECT_EQ(ids(), QStringList{"a"});
    EXPECT_TRUE(vm->isLoading());
    engine.gate.open();
    ASSERT_TRUE(finish(finished));
    EXPECT_TRUE(vm->focusItems().isEmpty());
    EXPECT_EQ(vm->morningBriefText(), MorningBriefGenerator(clock).generate({}, kNow));
    EXPECT_EQ(ai.briefRequests, briefs);
    EXPECT_TRUE(logs.contains(QStringLiteral("[TodayViewModel] No focus items to summarize")));
}

TEST_F(TodayViewModelTest, overlappingLoadsShareOneSyncAndLoadingEndsWithIt)
{
    engine.answer = {item(SignalSource::slack, QStringLiteral("a"))};
    engine.gate.close();
    QSignalSpy loading(vm.get(), &TodayViewModel::isLoadingChanged);

    auto first = start(vm->load());
    auto second = start(vm->syncAndLoad());
    auto third = start(vm->load());
    EXPECT_EQ(engine.syncCount, 1);
    EXPECT_TRUE(vm->isLoading());
    EXPECT_FALSE(*second);

    engine.gate.open();
    ASSERT_TRUE(finish(first));
    ASSERT_TRUE(finish(second));
    ASSERT_TRUE(finish(third));
    EXPECT_EQ(engine.syncCount, 1);
    EXPECT_EQ(loading.count(), 2); // on once, off once
    EXPECT_FALSE(vm->isLoading());

    // Once the sync has ended, the next load syncs again.
    ASSERT_TRUE(finish(start(vm->syncAndLoad())));
    EXPECT_EQ(engine.syncCount, 2);
}

struct AIRuleCase
{
    const char* name;
    bool enabled;
    bool hasKey;
    bool underLimit;
    bool available;
};

class AIRuleTest : public TodayFixture, public ::testing::WithParamInterface<AIRuleCase>
{};

TEST_P(AIRuleTest, availabilityDecidesWhetherBriefAndSummariesAreRequested)
{
    const AIRuleCase& c = GetParam();
    const FocusItem a = item(SignalSource::slack, QStringLiteral("a"));
    const FocusItem cached = item(SignalSource::gmail, QStringLiteral("cached"));
    engine.answer = {a, cached};
    ai.enabled = c.enabled;
    ai.hasKey = c.hasKey;
    ai.underLimit = c.underLimit;
    ai.summaries.insert(a.id, summary(QStringLiteral("New")));
    ai.cachedSummaries.insert(cached.id, summary(QStringLiteral("Stored")));
    // A brief stored for this list is only used while AI is available.
    ai.storedBrief = std::pair(QStringLiteral("Stored brief"), qsizetype(2));

    ASSERT_TRUE(finish(start(vm->load())));
    EXPECT_EQ(vm->isAIAvailable(), c.available);
    EXPECT_EQ(ai.briefRequests, 0);
    EXPECT_EQ(vm->morningBriefText(),
              c.available ? QStringLiteral("Stored brief")
                          : MorningBriefGenerator(clock).generate({a, cached}, kNow));
    // Stored summaries apply either way; new ones are asked for only when available.
    EXPECT_EQ(vm->aiSummary(cached)->oneLiner, QStringLiteral("Stored"));
    EXPECT_EQ(ai.requested, c.available ? QStringList{a.id} : QStringList{});
    EXPECT_EQ(vm->aiSummaryStatus(a),
              c.available ? AISummaryStatus::completed() : AISummaryStatus::pending());
}

INSTANTIATE_TEST_SUITE_P(Rule, AIRuleTest,
                         ::testing::Values(AIRuleCase{"allHold", true, true, true, true},
                                           AIRuleCase{"switchedOff", false, true, true, false},
                                           AIRuleCase{"noKey", true, false, true, false},
                                           AIRuleCase{"dailyLimitReached", true, true, false,
                                                      false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TodayViewModelTest, aStoredBriefIsReusedOnlyForTheSameNumberOfItems)
{
    engine.answer = {item(SignalSource::slack, QStringLiteral("a"))};
    ai.storedBrief = std::pair(QStringLiteral("Stored brief"), qsizetype(2));
    ASSERT_TRUE(finish(start(vm->load())));
    EXPECT_EQ(ai.briefRequests, 1);
    EXPECT_EQ(vm->morningBriefText(), QStringLiteral("AI brief"));

    ASSERT_TRUE(finish(start(vm->syncAndLoad())));
    EXPECT_EQ(ai.briefRequests, 1);
    EXPECT_EQ(vm->morningBriefText(), QStringLiteral("AI brief"));

    // A failed request keeps the brief written by rules.
    ai.brief.reset();
    engine.answer.append(item(SignalSource::gmail, QStringLiteral("b")));
    LogCapture logs;
    ASSERT_TRUE(finish(start(vm->syncAndLoad())));
    EXPECT_EQ(ai.briefRequests, 2);
    EXPECT_EQ(vm->morningBriefText(), MorningBriefGenerator(clock).generate(engine.answer, kNow));
    EXPECT_FALSE(vm->isLoadingBrief());
    EXPECT_TRUE(
        logs.contains(QStringLiteral("Failed to generate AI morning brief: brief refused")));
}

TEST_F(TodayViewModelTest, aSummaryBelongsToTheItemAsItWasSoAChangedItemGetsANewOne)
{
    FocusItem a = item(SignalSource::slack, QStringLiteral("a"));
    engine.answer = {a};
    ai.summaries.insert(a.id, summary(QStringLiteral("First")));
    ASSERT_TRUE(finish(start(vm->load())));
    ASSERT_EQ(ai.requested.size(), 1);
    const int lookups = ai.cacheLookups;

    // The same item again: neither looked up nor requested.
    ASSERT_TRUE(finish(start(vm->syncAndLoad())));
    EXPECT_EQ(ai.requested.size(), 1);
    EXPECT_EQ(ai.cacheLookups, lookups);

    // A newer version of the item is summarised anew, and the row drops the old one-liner.
    a.signal.timestamp = kNow;
    engine.answer = {a};
    ai.summaries.insert(a.id, summary(QStringLiteral("Second")));
    ai.summaryGate.close();
    auto finished = start(vm->syncAndLoad());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ai.requested.size() == 2; }, 5000));
    EXPECT_FALSE(vm->aiSummary(a));
    EXPECT_EQ(role(a.id, FocusItemListModel::ExplanationRole).toString(), a.whyItMatters);
    EXPECT_EQ(role(a.id, FocusItemListModel::AIStatusRole).toString(), QStringLiteral("loading"));
    ai.summaryGate.open();
    ASSERT_TRUE(finish(finished));
    EXPECT_EQ(vm->aiSummary(a)->oneLiner, QStringLiteral("Second"));
}

TEST_F(TodayViewModelTest, aRetryReplacesTheRetryBeforeIt)
{
    const FocusItem a = item(SignalSource::slack, QStringLiteral("a"));
    engine.answer = {a};
    ASSERT_TRUE(finish(start(vm->load())));
    ASSERT_EQ(vm->aiSummaryStatus(a), AISummaryStatus::failed());

    ai.holdEach = true;
    ai.summaries.insert(a.id, summary(QStringLiteral("Old retry")));
    vm->retrySummary(a.id);
    EXPECT_EQ(vm->aiSummaryStatus(a), AISummaryStatus::loading());
    ai.summaries.insert(a.id, summary(QStringLiteral("New retry")));
    vm->retrySummary(a.id);
    ASSERT_EQ(ai.held.size(), 2);
    // The newer retry answers first; the older one's late answer is dropped.
    ai.held[1]->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->aiSummary(a).has_value(); }, 5000));
    ai.held[0]->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ai.held[0]->passed == 1; }, 5000));
    EXPECT_EQ(vm->aiSummary(a)->oneLiner, QStringLiteral("New retry"));
    EXPECT_EQ(vm->aiSummaryStatus(a), AISummaryStatus::completed());
    EXPECT_EQ(ai.requested.size(), 3);
}

TEST_F(TodayViewModelTest, selectionTogglesMovesAndSurvivesALoad)
{
    engine.answer = {item(SignalSource::slack, QStringLiteral("a")),
                     item(SignalSource::gmail, QStringLiteral("b"))};
    ASSERT_TRUE(finish(start(vm->load())));
    const QString a = engine.answer[0].id;
    const QString b = engine.answer[1].id;
    const struct
    {
        QString select;
        QString expected;
    } steps[] = {{a, a}, {b, b}, {b, QString()}, {a, a}, {QString(), QString()}};
    for (const auto& step : steps) {
        vm->selectItem(step.select);
        EXPECT_EQ(vm->selectedItemId(), step.expected) << step.select.toStdString();
    }
    vm->selectItem(b);
    engine.answer = {item(SignalSource::slack, QStringLiteral("a"))};
    ASSERT_TRUE(finish(start(vm->syncAndLoad())));
    EXPECT_EQ(vm->selectedItemId(), b);
}

TEST_F(TodayViewModelTest, googleEventsSetTheFlagAndReload)
{
    center.post(QStringLiteral("googleAuthDidConnect"));
    EXPECT_TRUE(vm->isGoogleConnected());
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.syncCount == 1 && !vm->isLoading(); }, 5000));
    center.post(QStringLiteral("googleAuthDidDisconnect"));
    EXPECT_FALSE(vm->isGoogleConnected());
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.syncCount == 2; }, 5000));
}

// The flag is read from the Google connection when the link is set and at every load, and a
// disconnect removes Google's stored items before the list loads again.
TEST_F(TodayViewModelTest, googleStateIsReadAtStartAndLoadAndADisconnectClearsItsItems)
{
    bool connected = true;
    QStringList calls;
    vm->setGoogleLink({[&] { return connected; }, [&] { calls.append("clear"); }});
    EXPECT_TRUE(vm->isGoogleConnected());

    connected = false;
    ASSERT_TRUE(finish(start(vm->load())));
    EXPECT_FALSE(vm->isGoogleConnected());
    connected = true;
    ASSERT_TRUE(finish(start(vm->load())));
    EXPECT_TRUE(vm->isGoogleConnected());
    EXPECT_TRUE(calls.isEmpty());

    connected = false;
    const int syncs = engine.syncCount;
    center.post(QStringLiteral("googleAuthDidDisconnect"));
    EXPECT_EQ(calls, QStringList{"clear"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.syncCount == syncs + 1; }, 5000));
    EXPECT_FALSE(vm->isGoogleConnected());
}

TEST_F(TodayViewModelTest, aViewModelGoneDuringASyncDropsItsResult)
{
    engine.answer = {item(SignalSource::slack, QStringLiteral("a"))};
    engine.gate.close();
    auto first = start(vm->load());
    auto joined = start(vm->load());
    vm.reset();
    // The load that joined is released at once; the one waiting for the engine ends quietly.
    EXPECT_TRUE(finish(joined));
    engine.gate.open();
    EXPECT_TRUE(finish(first));
    EXPECT_TRUE(ai.requested.isEmpty());
}

// A signs out and B signs in while A's brief, summary or task completion waits: what comes
// back afterwards is neither stored (B's brief store, ledger) nor shown.
TEST_F(TodayViewModelTest, anAnswerAfterTheUserChangedIsDropped)
{
    const FocusItem chat = item(SignalSource::slack, QStringLiteral("chat"));
    const FocusItem mail = item(SignalSource::gmail, QStringLiteral("mail"));
    const FocusItem task = item(SignalSource::todoist, QStringLiteral("task"));
    FakeCompleter todoist;
    vm->setTaskCompleter(SignalSource::todoist, &todoist);
    ai.summaries.insert(mail.id, summary(QStringLiteral("A's summary")));
    const struct
    {
        const char* name;
        Gate& gate;
        /// Starts A's work; gives the condition of its end.
        std::function<std::function<bool()>()> begin;
        std::function<void()> expectNothingOfA;
    } cases[] = {
        {"brief", ai.briefGate,
         [&] {
             engine.answer = {chat};
             auto finished = start(vm->load());
             return std::function<bool()>([finished] { return *finished; });
         },
         [&] {
             EXPECT_FALSE(ai.storedBrief);
             EXPECT_NE(vm->morningBriefText(), QStringLiteral("AI brief"));
             EXPECT_FALSE(vm->isLoadingBrief());
         }},
        {"summary", ai.summaryGate,
         [&] {
             engine.answer = {mail};
             auto finished = start(vm->syncAndLoad());
             return std::function<bool()>([finished] { return *finished; });
         },
         [&] {
             EXPECT_FALSE(vm->aiSummary(mail));
             EXPECT_NE(vm->aiSummaryStatus(mail).kind, AISummaryStatus::Kind::completed);
             EXPECT_TRUE(vm->aiSummaryStatus(mail).partial.isEmpty());
         }},
        {"task completion", todoist.gate,
         [&] {
             engine.answer = {task};
             EXPECT_TRUE(finish(start(vm->syncAndLoad())));
             vm->markDone(task);
             vm->confirmComplete(QStringLiteral("todoist"));
             return std::function<bool()>([&] { return todoist.gate.passed > 0; });
         },
         [&] {
             EXPECT_TRUE(engine.done.isEmpty());
             EXPECT_TRUE(vm->items()->item(task.id));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session.begin(kUserA);
        c.gate.close();
        const std::function<bool()> ended = c.begin();
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.gate.waiting == 1; }, 5000));
        session.begin(kUserB);
        c.gate.open();
        ASSERT_TRUE(QTest::qWaitFor(ended, 5000));
        c.expectNothingOfA();
    }
}

} // namespace
