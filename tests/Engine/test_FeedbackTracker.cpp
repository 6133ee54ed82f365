#include "Clock.h"
#include "EngineSignals.h"
#include "FeedbackTracker.h"
#include "FocusItem.h"
#include "LogCapture.h"
#include "SenderGraph.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ovra;
using namespace std::chrono_literals;
using ovra::test::LogCapture;
using ovra::test::signalOf;
using ovra::test::utc;

namespace {

constexpr qint64 kDay = 86400;

FocusItem itemFor(const QString& id, int finalScore = 80)
{
    const Signal s = signalOf(SignalSource::gmail, id);
    FocusItem item;
    item.id = s.id();
    item.signal = s;
    item.rank = 1;
    item.scoringBreakdown.finalScore = finalScore;
    return item;
}

QJsonObject eventJson(const QString& signalId, const QDateTime& surfacedAt,
                      const QString& action = {})
{
    QJsonObject o{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                  {"signalId", signalId},
                  {"sender", "ann@example.com"},
                  {"scoreWhenSurfaced", 50},
                  {"surfacedAt", surfacedAt.toUTC().toString(Qt::ISODate)}};
    if (!action.isEmpty()) {
        o.insert("action", action);
        o.insert("actionAt", surfacedAt.toUTC().toString(Qt::ISODate));
    }
    return o;
}

class FeedbackTrackerTest : public ovra::test::TempEnv
{
protected:
    QString file() const { return path("feedback_events.json"); }
    std::unique_ptr<FeedbackTracker> makeTracker()
    {
        return std::make_unique<FeedbackTracker>(graph, file(), clock, 50ms);
    }
    void writeEvents(const QJsonArray& events)
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(events).toJson());
    }
    QJsonArray readEvents() const
    {
        QFile f(file());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(f.readAll()).array();
    }

    ManualClock clock{utc("2025-03-14T09:26:53Z"), QTimeZone::utc()};
    SenderGraph graph{path("sender_graph.json"), clock, 50ms};
};

} // namespace

TEST_F(FeedbackTrackerTest, AnOpenEventIsRecordedOnceAndReopensAfterTheStaleRule)
{
    auto tracker = makeTracker();
    tracker->recordSurfaced(itemFor("m1", 72), "ann@example.com", MessageIntent::directRequest);
    tracker->recordSurfaced(itemFor("m1"), "ann@example.com", std::nullopt);
    ASSERT_EQ(tracker->events().size(), 1);
    const FeedbackEvent& first = tracker->events().first();
    EXPECT_EQ(first.signalId, "gmail:acct:m1");
    EXPECT_EQ(first.scoreWhenSurfaced, 72);
    EXPECT_EQ(first.intent, MessageIntent::directRequest);
    EXPECT_EQ(first.surfacedAt, clock.now());
    EXPECT_TRUE(first.isOpen());
    EXPECT_EQ(graph.profile("ann@example.com").totalCount, 1);

    clock.advance(kDay + 1);
    tracker->markStaleAsIgnored();
    tracker->recordSurfaced(itemFor("m1"), "ann@example.com", std::nullopt);
    ASSERT_EQ(tracker->events().size(), 2);
    EXPECT_EQ(tracker->events().first().action, UserAction::ignored);
    EXPECT_TRUE(tracker->events().last().isOpen());
    const SenderProfile ann = graph.profile("ann@example.com");
    EXPECT_EQ(ann.totalCount, 3);
    EXPECT_EQ(ann.ignoredCount, 1);
}

TEST_F(FeedbackTrackerTest, AUserActionClosesOnlyTheOpenEventOfItsSignal)
{
    auto tracker = makeTracker();
    tracker->recordSurfaced(itemFor("m1"), "ann@example.com", std::nullopt);
    clock.advance(kDay + 1);
    tracker->markStaleAsIgnored();
    const QDateTime ignoredAt = clock.now();
    tracker->recordSurfaced(itemFor("m1"), "ann@example.com", std::nullopt);
    tracker->recordSurfaced(itemFor("m2"), "bob@example.com", std::nullopt);
    clock.advance(60);

    tracker->recordAction("gmail:acct:m1", UserAction::markedDone);
    ASSERT_EQ(tracker->events().size(), 3);
    EXPECT_EQ(tracker->events()[0].action, UserAction::ignored);
    EXPECT_EQ(tracker->events()[0].actionAt, ignoredAt);
    EXPECT_EQ(tracker->events()[1].action, UserAction::markedDone);
    EXPECT_EQ(tracker->events()[1].actionAt, clock.now());
    EXPECT_TRUE(tracker->events()[2].isOpen());
    EXPECT_EQ(graph.profile("ann@example.com").ignoredCount, 1);

    // Nothing open for the signal any more: a later action changes nothing and saves nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tracker->isSavePending(); }, 5000));
    tracker->recordAction("gmail:acct:m1", UserAction::snoozed);
    EXPECT_EQ(tracker->events()[1].action, UserAction::markedDone);
    EXPECT_FALSE(tracker->isSavePending());
}

TEST_F(FeedbackTrackerTest, StaleRuleClosesOnlyEventsOlderThanADay)
{
    auto tracker = makeTracker();
    tracker->recordSurfaced(itemFor("older"), "ann@example.com", std::nullopt);
    clock.advance(1);
    tracker->recordSurfaced(itemFor("exactly-a-day"), "bob@example.com", std::nullopt);
    clock.advance(kDay);

    LogCapture log;
    tracker->markStaleAsIgnored();
    EXPECT_EQ(tracker->events()[0].action, UserAction::ignored);
    EXPECT_EQ(tracker->events()[0].actionAt, clock.now());
    EXPECT_TRUE(tracker->events()[1].isOpen());
    EXPECT_EQ(graph.profile("bob@example.com").ignoredCount, 0);
    EXPECT_TRUE(log.contains("[Feedback] Marked 1 stale items as ignored"));
    EXPECT_FALSE(log.lines().join('\n').contains("ann@example.com"));

    tracker->markStaleAsIgnored();
    EXPECT_EQ(graph.profile("ann@example.com").ignoredCount, 1);
}

TEST_F(FeedbackTrackerTest, StartDropsEventsOlderThanThirtyDaysAndWritesTheRest)
{
    const QDateTime now = clock.now();
    writeEvents({eventJson("kept", now.addSecs(-30 * kDay)),
                 eventJson("dropped", now.addSecs(-30 * kDay - 1), "markedDone")});
    LogCapture log;
    auto tracker = makeTracker();
    ASSERT_EQ(tracker->events().size(), 1);
    EXPECT_EQ(tracker->events().first().signalId, "kept");
    EXPECT_TRUE(log.contains("[Feedback] Loaded 2 events"));
    EXPECT_TRUE(log.contains("[Feedback] Pruned 1 old events"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !tracker->isSavePending(); }, 5000));
    const QJsonArray written = readEvents();
    ASSERT_EQ(written.size(), 1);
    const QJsonObject event = written.first().toObject();
    for (const char* absent : {"intent", "action", "actionAt"})
        EXPECT_FALSE(event.contains(absent)) << absent;
    EXPECT_EQ(event.value("surfacedAt").toString(),
              now.addSecs(-30 * kDay).toUTC().toString("yyyy-MM-ddTHH:mm:ssZ"));
    EXPECT_EQ(makeTracker()->events(), tracker->events());

    LogCapture quiet;
    auto again = makeTracker();
    EXPECT_FALSE(quiet.contains("Pruned"));
    EXPECT_FALSE(again->isSavePending());
}

TEST_F(FeedbackTrackerTest, EveryKnownActionLoadsAndAnUnknownOneFailsTheFile)
{
    QJsonArray events;
    for (const char* action : {"opened", "repliedQuickly", "repliedSlowly", "snoozed", "archived",
                               "markedDone", "ignored"})
        events.append(eventJson(action, clock.now(), action));
    writeEvents(events);
    auto tracker = makeTracker();
    ASSERT_EQ(tracker->events().size(), 7);
    EXPECT_EQ(tracker->events()[1].action, UserAction::repliedQuickly);

    events.append(eventJson("bad", clock.now(), "deleted"));
    writeEvents(events);
    LogCapture log;
    EXPECT_TRUE(makeTracker()->events().isEmpty());
    EXPECT_TRUE(log.contains("[Feedback] Failed to load: "));
}

TEST_F(FeedbackTrackerTest, ClearingDeletesTheFileAndAPendingSaveWritesAnEmptyArray)
{
    writeEvents({eventJson("m1", clock.now())});
    auto tracker = makeTracker();
    tracker->recordSurfaced(itemFor("m2"), "ann@example.com", std::nullopt);
    ASSERT_TRUE(tracker->isSavePending());

    LogCapture log;
    tracker->clearAllData();
    EXPECT_TRUE(tracker->events().isEmpty());
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_TRUE(log.contains("[Feedback] Deleted feedback file on sign out"));
    EXPECT_TRUE(log.contains("[Feedback] Cleared all feedback data"));
    // The sender graph is cleared separately at sign-out.
    EXPECT_EQ(graph.profile("ann@example.com").totalCount, 1);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !tracker->isSavePending(); }, 5000));
    EXPECT_EQ(readEvents(), QJsonArray());
}

TEST_F(FeedbackTrackerTest, APendingSaveIsWrittenAtQuitAndByTheDestructor)
{
    auto tracker = std::make_unique<FeedbackTracker>(graph, file(), clock, 10s);
    tracker->recordSurfaced(itemFor("m1"), "ann@example.com", std::nullopt);
    ASSERT_TRUE(tracker->isSavePending());

    // The user quits within the debounce window.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_FALSE(tracker->isSavePending());
    EXPECT_EQ(readEvents().size(), 1);

    tracker->recordAction(itemFor("m1").signal.id(), UserAction::markedDone);
    tracker.reset();
    const auto reloaded = makeTracker();
    ASSERT_EQ(reloaded->events().size(), 1);
    EXPECT_EQ(reloaded->events().first().action, UserAction::markedDone);
}

TEST_F(FeedbackTrackerTest, AnUnreadableFileIsMovedAsideBeforeItIsWrittenOver)
{
    QFile damaged(file());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("[{\"id\": truncated");
    damaged.close();

    auto tracker = makeTracker();
    tracker->recordSurfaced(itemFor("m1"), "ann@example.com", std::nullopt);
    tracker.reset();

    const QStringList aside =
        QDir(root()).entryList({"feedback_events.json.damaged-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QDir(root()).filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("[{\"id\": truncated"));
    EXPECT_EQ(readEvents().size(), 1);
}
