#include "AppleCalendarManager.h"
#include "AppleCalendarSource.h"
#include "Await.h"
#include "LocalAppleFixture.h"
#include "SignalSourceError.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QTest>

using namespace ovra;

namespace {

class AppleCalendarSourceTest : public test::LocalAppleFixture
{
protected:
    QList<Signal> fetch()
    {
        return ovra::test::await(
            AppleCalendarSource::create(manager, defaults, clock)->fetchSignals());
    }

    const Signal* find(const QList<Signal>& list, const QString& id)
    {
        for (const Signal& s : list) {
            if (s.id() == id)
                return &s;
        }
        return nullptr;
    }

    QStringList storedIds() const
    {
        QStringList out;
        const auto data = defaults.data(AppleCalendarSource::kCacheKey);
        for (const QJsonValue& v : QJsonDocument::fromJson(data.value_or(QByteArray())).array())
            out << v[QStringLiteral("sourceId")].toString();
        return out;
    }

    void addEvent(const QString& uid, const QString& start)
    {
        QFile file(calendarsDir() + QStringLiteral("/work/") + uid + QStringLiteral(".ics"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:%1\r\n"
                                  "DTSTART:%2\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                       .arg(uid, start)
                       .toUtf8());
    }

    AppleCalendarManager manager{store, defaults, clock, center};
};

TEST_F(AppleCalendarSourceTest, EventsBecomeSignals)
{
    const QList<Signal> signalList = fetch();
    ASSERT_EQ(signalList.size(), 5);

    // Each occurrence of the daily standup is an item of its own.
    const Signal* today = find(signalList, "appleCalendar:local:standup/20260310T130000Z");
    const Signal* tomorrow = find(signalList, "appleCalendar:local:standup/20260311T130000Z");
    ASSERT_TRUE(today && tomorrow);
    EXPECT_EQ(today->title, QStringLiteral("Standup"));
    EXPECT_EQ(today->meetingDate, ny(2026, 3, 10, 9));
    EXPECT_EQ(today->timestamp, ny(2026, 3, 10, 9));
    EXPECT_EQ(today->snippet, QStringLiteral("Work"));
    EXPECT_EQ(today->source, SignalSource::appleCalendar);
    EXPECT_FALSE(today->key.threadId.has_value());

    const Signal* review = find(signalList, "appleCalendar:local:review");
    ASSERT_TRUE(review);
    EXPECT_EQ(review->snippet, QStringLiteral("Work \u2022 Room 4"));
    EXPECT_EQ(review->participants,
              (QStringList{QStringLiteral("Ann"), QStringLiteral("mailto:me@example.org")}));
    EXPECT_TRUE(review->requiresResponse);
    EXPECT_EQ(review->sourceId, QStringLiteral("review"));
    EXPECT_EQ(review->sourceThreadId, store.calendars().constLast().identifier);
    EXPECT_FALSE(review->deadlineDate.has_value());
    EXPECT_FALSE(review->isDM || review->isDirectMention || review->isPromotional);

    const Signal* late = find(signalList, "appleCalendar:local:late");
    ASSERT_TRUE(late);
    EXPECT_EQ(late->title, QStringLiteral("Untitled Event"));
    EXPECT_FALSE(late->requiresResponse);
    EXPECT_TRUE(
        logLines.contains(QStringLiteral("[AppleCalendarSource] Fetched 5 calendar events")));

    const Signal* offsite = find(signalList, "appleCalendar:local:offsite");
    ASSERT_TRUE(offsite);
    EXPECT_EQ(offsite->timestamp, ny(2026, 3, 11));
    EXPECT_EQ(offsite->snippet, QStringLiteral("Work \u2022 Lake House"));
}

TEST_F(AppleCalendarSourceTest, LogNamesNoEventTitle)
{
    fetch();
    for (const QString& line : logLines)
        EXPECT_FALSE(line.contains(QStringLiteral("Early review"))) << line.toStdString();
}

struct CacheCase
{
    const char* name;
    qint64 ageSeconds;
    bool servedFromCache;
};

class AppleCalendarCacheTest : public AppleCalendarSourceTest,
                               public ::testing::WithParamInterface<CacheCase>
{};

TEST_P(AppleCalendarCacheTest, FreshCacheIsServedAndStillRefreshed)
{
    const CacheCase c = GetParam();
    const QDateTime firstSync = clock.now();
    ASSERT_EQ(fetch().size(), 5);
    addEvent(QStringLiteral("new"), QStringLiteral("20260311T150000Z"));
    clock.advance(c.ageSeconds);

    auto source = AppleCalendarSource::create(manager, defaults, clock);
    const QList<Signal> second = ovra::test::await(source->fetchSignals());
    EXPECT_EQ(second.size(), c.servedFromCache ? 5 : 6);
    EXPECT_EQ(source->syncStatus(), SyncStatus::ok());
    EXPECT_EQ(source->lastSyncDate(), c.servedFromCache ? firstSync : clock.now());

    // Either way the stored cache ends up holding the new event, also when the engine has
    // already dropped the source.
    source.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return storedIds().contains(QStringLiteral("new")); }));
    EXPECT_EQ(defaults.date(AppleCalendarSource::kCacheKey + QStringLiteral("_timestamp")),
              clock.now());
}

INSTANTIATE_TEST_SUITE_P(Ages, AppleCalendarCacheTest,
                         ::testing::Values(CacheCase{"Age100", 100, true},
                                           CacheCase{"Age299", 299, true},
                                           CacheCase{"Age300IsStale", 300, false},
                                           CacheCase{"ClockSetBack", -3600, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppleCalendarSourceTest, CacheIsNeverFreshWhenEmptyUndatedOrUnreadable)
{
    const auto secondSyncReads = [&] {
        addEvent(QStringLiteral("probe"), QStringLiteral("20260311T150000Z"));
        const QList<Signal> got = fetch();
        QFile::remove(calendarsDir() + QStringLiteral("/work/probe.ics"));
        return find(got, "appleCalendar:local:probe") != nullptr;
    };

    defaults.setData(AppleCalendarSource::kCacheKey, "[]");
    defaults.setDate(AppleCalendarSource::kCacheKey + QStringLiteral("_timestamp"), clock.now());
    EXPECT_TRUE(secondSyncReads());

    // That read stored a non-empty list; without its time it is still not fresh.
    ASSERT_TRUE(defaults.contains(AppleCalendarSource::kCacheKey + QStringLiteral("_timestamp")));
    defaults.remove(AppleCalendarSource::kCacheKey + QStringLiteral("_timestamp"));
    EXPECT_TRUE(secondSyncReads());

    defaults.setData(AppleCalendarSource::kCacheKey, "[{\"broken\":true}]");
    defaults.setDate(AppleCalendarSource::kCacheKey + QStringLiteral("_timestamp"), clock.now());
    EXPECT_TRUE(secondSyncReads());
}

TEST_F(AppleCalendarSourceTest, DisconnectedSourceThrowsAndLeavesTheCacheAlone)
{
    fetch();
    const auto before = defaults.data(AppleCalendarSource::kCacheKey);
    manager.disconnect();

    auto source = AppleCalendarSource::create(manager, defaults, clock);
    EXPECT_EQ(test::failureOf<SignalSourceError>(source->fetchSignals()).value().kind(),
              SignalSourceError::Kind::notConnected);
    EXPECT_EQ(source->syncStatus(), SyncStatus::disabled());
    EXPECT_EQ(defaults.data(AppleCalendarSource::kCacheKey), before);
}

} // namespace
