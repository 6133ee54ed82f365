// The evening report's model over a real ledger in memory: today's lists, and where the
// reflection comes from (the cache, the AI within the daily limit, or a fixed text).
#include "AIServiceManager.h"
#include "Async.h"
#include "Await.h"
#include "Clock.h"
#include "CompletedItem.h"
#include "CompletedTodayText.h"
#include "DecisionLedger.h"
#include "EveningReportViewModel.h"
#include "Json.h"
#include "PersistenceController.h"
#include "ReflectionCache.h"
#include "SummaryCache.h"
#include "UserDefaults.h"
#include "UserSession.h"

#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

using namespace ovra;
using namespace ovra::test;

namespace {

const QTimeZone kBerlin("Europe/Berlin");

class EveningReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ledger.loadCache();
        session.begin(QStringLiteral("8E0C1F52-0000-4000-8000-0000000000AA"));
    }

    static QDateTime at(int day, int hour, int minute = 0, int second = 0)
    {
        return QDateTime(QDate(2026, 12, day), QTime(hour, minute, second), kBerlin);
    }

    /// Applies a decision of `type` for the item `id` at `when`.
    void decide(const QString& id, DecisionType type, const QDateTime& when,
                SignalSource source = SignalSource::gmail)
    {
        Decision d;
        d.id = QUuid::createUuid();
        d.key = {source, QStringLiteral("acct"), id, std::nullopt};
        d.type = type;
        d.timestamp = when;
        d.signalTitle = QStringLiteral("Title ") + id;
        d.participants = {QStringLiteral("Ann"), QStringLiteral("Bob")};
        ledger.apply(d);
    }

    void doneToday(int count)
    {
        for (int i = 0; i < count; ++i)
            decide(QStringLiteral("item-%1").arg(i), DecisionType::done, at(15, 9, i));
    }

    std::unique_ptr<EveningReportViewModel> report()
    {
        return std::make_unique<EveningReportViewModel>(EveningReportViewModel::Services{
            ledger, summaries, reflections, defaults, clock, [this] { return aiOn; },
            [this](QList<CompletedItem> items) { return reflect(std::move(items)); },
            [this] { return session.current(); }});
    }

    /// The fake AI: counts requests, answers `answer` or fails when it is empty.
    QCoro::Task<QString> reflect(QList<CompletedItem> items)
    {
        ++requests;
        requestedItems = items;
        if (answer.isEmpty())
            throw std::runtime_error("the AI is unreachable");
        // A copy: the task's promise takes what it is given by moving.
        co_return QString(answer);
    }

    void cacheReflection(const QString& day, qint64 count, const QString& text)
    {
        reflections.store(text, count, day);
    }

    ManualClock clock{at(15, 20), kBerlin};
    UserDefaults defaults{QStringLiteral(":memory:")};
    PersistenceController persistence{QStringLiteral(":memory:")};
    DecisionLedger ledger{persistence, clock};
    SummaryCache summaries{defaults, clock};
    ReflectionCache reflections{defaults};
    UserSession session;
    bool aiOn = true;
    QString answer = QStringLiteral("A calm, steady day.");
    int requests = 0;
    QList<CompletedItem> requestedItems;
};

QStringList titles(const QList<CompletedItem>& items)
{
    QStringList out;
    for (const CompletedItem& i : items)
        out.append(i.title);
    return out;
}

} // namespace

TEST_F(EveningReportTest, listsTodaysDoneAndIgnoredItemsNewestFirst)
{
    decide(QStringLiteral("midnight"), DecisionType::done, at(15, 0));
    decide(QStringLiteral("yesterday"), DecisionType::done, at(14, 23, 59, 59));
    decide(QStringLiteral("late"), DecisionType::done, at(15, 18));
    decide(QStringLiteral("reopened"), DecisionType::done, at(15, 9));
    decide(QStringLiteral("reopened"), DecisionType::reopened, at(15, 10));
    decide(QStringLiteral("changed"), DecisionType::ignored, at(15, 8));
    decide(QStringLiteral("changed"), DecisionType::done, at(15, 11));
    decide(QStringLiteral("skipped"), DecisionType::ignored, at(15, 12));
    decide(QStringLiteral("later"), DecisionType::snoozed, at(15, 13));
    decide(QStringLiteral("page"), DecisionType::done, at(15, 7), SignalSource::notion);
    decide(QStringLiteral("chat"), DecisionType::done, at(15, 6), SignalSource::slack);

    const auto model = report();
    EXPECT_EQ(
        titles(model->completedItems()),
        (QStringList{"Title late", "Title changed", "Title page", "Title chat", "Title midnight"}));
    EXPECT_EQ(titles(model->ignoredItems()), QStringList{"Title skipped"});
    EXPECT_EQ(model->completedItems()[2].source, ItemSource::gmail);
    EXPECT_EQ(model->completedItems()[3].source, ItemSource::slack);
    EXPECT_EQ(model->countText(), QStringLiteral("You handled 5 things today."));

    const QVariantMap row = model->completedItemRows()[0].toMap();
    EXPECT_EQ(row["sourceName"].toString(), QStringLiteral("Email"));
    EXPECT_EQ(row["symbol"].toString(), QStringLiteral("envelope"));
    EXPECT_EQ(row["timeText"].toString(), QStringLiteral("6:00 PM"));
    EXPECT_EQ(row["participantsText"].toString(), QStringLiteral("Ann, Bob"));
    EXPECT_EQ(row["participantsLabel"].toString(), QStringLiteral("Participants"));
    EXPECT_TRUE(row["receivedText"].toString().isEmpty());
}

TEST_F(EveningReportTest, theCachedReflectionIsUsedOnlyForTodayAndTheSameCount)
{
    struct Case
    {
        const char* name;
        const char* day;
        qint64 count;
        const char* text;
        bool requested;
    };
    const Case cases[] = {
        {"fits", "2026-12-15", 2, "Cached words.", false},
        {"otherCount", "2026-12-15", 3, "Cached words.", true},
        {"yesterday", "2026-12-14", 2, "Cached words.", true},
        {"emptyText", "2026-12-15", 2, "", true},
    };
    doneToday(2);
    for (const Case& c : cases) {
        reflections.clear();
        cacheReflection(QString::fromUtf8(c.day), c.count, QString::fromUtf8(c.text));
        requests = 0;
        const auto model = report();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->aiReflection().isEmpty(); }, 5000))
            << c.name;
        EXPECT_EQ(requests, c.requested ? 1 : 0) << c.name;
        EXPECT_EQ(model->aiReflection(), c.requested ? answer : QString::fromUtf8(c.text))
            << c.name;
        // A new reflection replaces the cache for this day and count.
        EXPECT_EQ(reflections.reflection(QStringLiteral("2026-12-15"), 2), model->aiReflection())
            << c.name;
    }
}

TEST_F(EveningReportTest, withoutTheAITheFixedTextStandsAndNothingIsCached)
{
    aiOn = false;
    struct Case
    {
        int count;
        const char* text;
    };
    const Case cases[] = {
        {1, "You wrapped up one item today \u2014 Title item-0. Sometimes a focused day is "
            "exactly what's needed."},
        {2, "You completed 2 items today. A solid, manageable day."},
        {3, "You completed 3 items today. A solid, manageable day."},
        {4, "You handled 4 items today. That's a productive day by any measure."},
    };
    cacheReflection(QStringLiteral("2026-12-15"), 3, QStringLiteral("Old words."));
    int done = 0;
    for (const Case& c : cases) {
        doneToday(c.count);
        done = c.count;
        if (done == 3)
            continue; // the cached text fits three items
        const auto model = report();
        EXPECT_EQ(model->aiReflection(), QString::fromUtf8(c.text)) << c.count;
        EXPECT_FALSE(model->isGenerating());
    }
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(reflections.reflection(QStringLiteral("2026-12-15"), 3),
              QStringLiteral("Old words."));
}

// The limit decides whether the reflection is asked, but the reflection is none of the day's
// requests.
TEST_F(EveningReportTest, theReflectionIsAskedBelowTheDailyLimitAndUsesNoneOfIt)
{
    struct Case
    {
        const char* name;
        std::optional<qint64> limit;
        qint64 countBefore;
        bool requested;
    };
    const Case cases[] = {
        {"defaultBelow", std::nullopt, 199, true},
        {"defaultReached", std::nullopt, 200, false},
        {"zeroMeansDefault", 0, 199, true},
        {"ownLimitReached", 5, 5, false},
    };
    doneToday(1);
    for (const Case& c : cases) {
        reflections.clear();
        if (c.limit)
            defaults.setInteger(AIServiceManager::kDailyLimitKey, *c.limit);
        else
            defaults.remove(AIServiceManager::kDailyLimitKey);
        defaults.setInteger(SummaryCache::kDailyCountKey, c.countBefore);
        defaults.setDate(SummaryCache::kDailyCountDateKey, clock.now());
        requests = 0;
        const auto model = report();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->aiReflection().isEmpty(); }, 5000));
        EXPECT_EQ(requests, c.requested ? 1 : 0) << c.name;
        EXPECT_EQ(summaries.getDailyCount(), c.countBefore) << c.name;
    }
}

// A failure shows the fixed text and leaves nothing behind: the next visit asks again, for the
// same day and count.
TEST_F(EveningReportTest, aFailedRequestIsAskedAgainAtTheNextVisit)
{
    doneToday(2);
    answer.clear();
    {
        const auto model = report();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isGenerating(); }, 5000));
        EXPECT_EQ(model->aiReflection(),
                  QStringLiteral("You completed 2 items today. A solid, manageable day."));
    }
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(reflections.reflection(QStringLiteral("2026-12-15"), 2));

    answer = QStringLiteral("Two things done.");
    const auto again = report();
    ASSERT_TRUE(QTest::qWaitFor([&] { return again->aiReflection() == answer; }, 5000));
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(reflections.reflection(QStringLiteral("2026-12-15"), 2), answer);
}

TEST_F(EveningReportTest, aSuccessfulReflectionIsShownAfterTheProgressAndCached)
{
    doneToday(1);
    QList<bool> generating;
    auto model = std::make_unique<EveningReportViewModel>(EveningReportViewModel::Services{
        ledger, summaries, reflections, defaults, clock, [] { return true; },
        [&](QList<CompletedItem> items) -> QCoro::Task<QString> {
            generating.append(true);
            co_await async::sleep(std::chrono::milliseconds(50));
            co_return QStringLiteral("Focused. ") + items.first().title;
        },
        [this] { return session.current(); }});
    EXPECT_TRUE(model->isGenerating());
    EXPECT_TRUE(model->aiReflection().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isGenerating(); }, 5000));
    EXPECT_EQ(model->aiReflection(), QStringLiteral("Focused. Title item-0"));
    EXPECT_EQ(reflections.reflection(QStringLiteral("2026-12-15"), 1),
              QStringLiteral("Focused. Title item-0"));
    EXPECT_EQ(generating.size(), 1);
}

// The sign-out ends the scope and then wipes the cache: a late reflection may not land in it
// afterwards, nor a late failure show the fixed text.
TEST_F(EveningReportTest, aReflectionEndingAfterSignOutWritesNoCache)
{
    doneToday(2);
    for (const bool fails : {false, true}) {
        session.begin(QStringLiteral("8E0C1F52-0000-4000-8000-0000000000AA"));
        bool answered = false;
        const auto model =
            std::make_unique<EveningReportViewModel>(EveningReportViewModel::Services{
                ledger, summaries, reflections, defaults, clock, [] { return true; },
                [&](QList<CompletedItem>) -> QCoro::Task<QString> {
                    co_await async::sleep(std::chrono::milliseconds(50));
                    answered = true;
                    if (fails)
                        throw std::runtime_error("the AI is unreachable");
                    co_return QStringLiteral("Late words.");
                },
                [this] { return session.current(); }});
        ASSERT_TRUE(model->isGenerating());
        session.end();
        reflections.clear();
        // The model's request resumes in the same turn as the answer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000));
        EXPECT_FALSE(defaults.contains(ReflectionCache::kReflectionKey)) << fails;
        EXPECT_TRUE(model->aiReflection().isEmpty()) << fails;
    }
}

TEST_F(EveningReportTest, aDayWithoutCompletedItemsClearsTheCache)
{
    decide(QStringLiteral("skipped"), DecisionType::ignored, at(15, 12));
    cacheReflection(QStringLiteral("2026-12-15"), 3, QStringLiteral("Old words."));
    const auto model = report();
    EXPECT_TRUE(model->completedItems().isEmpty());
    EXPECT_EQ(model->ignoredItems().size(), 1);
    EXPECT_TRUE(model->aiReflection().isEmpty());
    EXPECT_FALSE(defaults.contains(ReflectionCache::kReflectionKey));
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(model->countText(),
              QStringLiteral("Nothing completed yet today. That's okay \u2014 start when you're "
                             "ready."));
}

TEST(CompletedTodayText, countsInWords)
{
    EXPECT_EQ(completedTodayText(1), QStringLiteral("You handled 1 thing today."));
    EXPECT_EQ(completedTodayText(12), QStringLiteral("You handled 12 things today."));
}

TEST(CompletedItemRecord, codesItsEightFieldsAndLeavesAbsentOnesOut)
{
    CompletedItem item;
    item.id = QStringLiteral("8E0C1F52-0000-4000-8000-000000000001");
    item.title = QStringLiteral("Plan");
    item.source = ItemSource::message;
    item.completedAt = QDateTime::fromSecsSinceEpoch(978307200 + 60, Qt::UTC);
    item.participants = {QStringLiteral("Ann")};
    const QJsonObject json = item.toJson();
    EXPECT_EQ(json.keys(),
              (QStringList{"completedAt", "id", "participants", "reason", "source", "title"}));
    EXPECT_EQ(json["source"].toString(), QStringLiteral("message"));
    EXPECT_DOUBLE_EQ(json["completedAt"].toDouble(), 60.0);
    EXPECT_EQ(CompletedItem::fromJson(json), item);

    item.snippet = QStringLiteral("Numbers");
    item.originalTimestamp = item.completedAt;
    EXPECT_EQ(CompletedItem::fromJson(item.toJson()), item);

    for (const char* member : {"id", "reason", "participants"}) {
        QJsonObject missing = json;
        missing.remove(QString::fromUtf8(member));
        EXPECT_THROW(CompletedItem::fromJson(missing), DecodeError) << member;
    }
}
