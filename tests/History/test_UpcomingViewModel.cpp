// The Upcoming list: which events of the calendars' 48-hour span are kept, their order and
// day groups, the rows' fields, and a load over a real calendar folder.
#include "AppleCalendarManager.h"
#include "Await.h"
#include "CalendarAppOpener.h"
#include "Clock.h"
#include "EventStore.h"
#include "LocalEvent.h"
#include "NotificationCenter.h"
#include "TestEnv.h"
#include "UpcomingViewModel.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

const QTimeZone kChicago{"America/Chicago"};

QDateTime chicago(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 6, day), QTime(hour, minute), kChicago);
}

LocalEvent event(const QString& id, const QDateTime& start, qint64 seconds = 3600,
                 bool allDay = false)
{
    LocalEvent e;
    e.identifier = id;
    e.title = id;
    e.start = start;
    e.end = start.addSecs(seconds);
    e.isAllDay = allDay;
    return e;
}

QStringList idsOf(const QList<UpcomingViewModel::EventGroup>& groups)
{
    QStringList out;
    for (const auto& g : groups) {
        for (const UpcomingEvent& e : g.events)
            out.append(e.id);
        out.append(QStringLiteral("|"));
    }
    return out;
}

// At 20:00 on June 10: the calendars hand over today and tomorrow.
TEST(UpcomingWindow, KeepsStartsFromNowOnInTimeOrderByDay)
{
    const ManualClock clock(chicago(10, 20), kChicago);
    const QList<LocalEvent> events{
        event(QStringLiteral("begun"), chicago(10, 19, 50)),
        event(QStringLiteral("allDayToday"), chicago(10, 0), 86400, true),
        event(QStringLiteral("late"), chicago(11, 15)),
        event(QStringLiteral("soon"), chicago(10, 20, 1)),
        event(QStringLiteral("allDayTomorrow"), chicago(11, 0), 86400, true),
        event(QStringLiteral("sameA"), chicago(11, 9)),
        event(QStringLiteral("sameB"), chicago(11, 9)),
        event(QStringLiteral("now"), chicago(10, 20)),
        event(QStringLiteral("edge"), chicago(12, 20)),
        event(QStringLiteral("past"), chicago(12, 20, 1)),
    };

    const auto groups = UpcomingViewModel::group(events, clock.now(), clock);

    EXPECT_EQ(idsOf(groups),
              (QStringList{"apple_now", "apple_soon", "|", "apple_allDayTomorrow", "apple_sameA",
                           "apple_sameB", "apple_late", "|", "apple_edge", "|"}));
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[1].date, chicago(11, 0));
    EXPECT_FALSE(groups[1].events[0].durationMinutes);
    EXPECT_EQ(groups[1].events[1].durationMinutes, 60);
}

struct DurationCase
{
    const char* name;
    qint64 seconds;
    qint64 minutes;
};

class UpcomingDurationTest : public ::testing::TestWithParam<DurationCase>
{};

TEST_P(UpcomingDurationTest, WholeMinutesCutTowardsZero)
{
    const DurationCase& c = GetParam();
    const UpcomingEvent e =
        UpcomingEvent::from(event(QStringLiteral("e"), chicago(10, 9), c.seconds), {});
    EXPECT_EQ(e.durationMinutes, c.minutes);
}

INSTANTIATE_TEST_SUITE_P(Durations, UpcomingDurationTest,
                         ::testing::Values(DurationCase{"NinetyMinutes", 5400, 90},
                                           DurationCase{"NinetySeconds", 90, 1},
                                           DurationCase{"ThirtySeconds", 30, 0},
                                           DurationCase{"Zero", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UpcomingEventRow, MissingFieldsAreFilledIn)
{
    const QDateTime now = chicago(10, 12);
    LocalEvent bare = event(QString(), chicago(10, 13));
    bare.title.reset();
    bare.location = QString();
    const UpcomingEvent first = UpcomingEvent::from(bare, now);
    const UpcomingEvent second = UpcomingEvent::from(bare, now);
    EXPECT_EQ(first.title, QStringLiteral("Untitled Event"));
    EXPECT_TRUE(first.id.startsWith(QStringLiteral("apple_")));
    EXPECT_GT(first.id.size(), 6 + 30);
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.location, QString());

    LocalEvent emptyTitle = event(QStringLiteral("x"), chicago(10, 13));
    emptyTitle.title = QString();
    emptyTitle.end = QDateTime();
    const UpcomingEvent e = UpcomingEvent::from(emptyTitle, now);
    EXPECT_EQ(e.title, QString());
    EXPECT_EQ(e.endDate, now);
    EXPECT_FALSE(e.durationMinutes);
}

// A calendar folder on disk, read by the real store and calendar manager.
class UpcomingLoadTest : public TempEnv
{
protected:
    void SetUp() override
    {
        TempEnv::SetUp();
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("calendars/work"))));
        store.setAuthorizationStatus(EventStore::EntityType::Event,
                                     EventStore::AuthorizationStatus::FullAccess);
    }

    void write(const QString& uid, const QString& title, const QDateTime& start,
               const QString& location = {})
    {
        QFile file(path(QStringLiteral("calendars/work/%1.ics").arg(uid)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const auto stamp = [](const QDateTime& t) {
            return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toUtf8();
        };
        QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Ovra tests//EN\r\n"
                          "BEGIN:VEVENT\r\nUID:" +
                          uid.toUtf8() + "\r\nSUMMARY:" + title.toUtf8() +
                          "\r\nDTSTART:" + stamp(start) +
                          "\r\nDTEND:" + stamp(start.addSecs(2700)) + "\r\n";
        if (!location.isEmpty())
            text += "LOCATION:" + location.toUtf8() + "\r\n";
        file.write(text + "END:VEVENT\r\nEND:VCALENDAR\r\n");
    }

    ManualClock clock{chicago(10, 20), kChicago};
    UserDefaults defaults{QStringLiteral(":memory:")};
    EventStore store{defaults, clock, {path(QStringLiteral("calendars"))}};
    NotificationCenter center;
    std::atomic<int> launched = 0;
    CalendarAppOpener calendarApp{[this] { return ++launched > 0; }};
};

TEST_F(UpcomingLoadTest, ListsTodayAndTomorrowFromTheCalendars)
{
    write(QStringLiteral("review"), QStringLiteral("Design review"), chicago(11, 10),
          QStringLiteral("Room 4"));
    write(QStringLiteral("standup"), QStringLiteral("Standup"), chicago(10, 21));
    // 37 hours away, beyond the calendars' span of today and tomorrow.
    write(QStringLiteral("far"), QStringLiteral("Far"), chicago(12, 9));
    AppleCalendarManager calendars(store, defaults, clock, center);
    ASSERT_TRUE(calendars.isConnected());
    UpcomingViewModel vm(calendars, clock, calendarApp);

    await(vm.loadEvents());

    EXPECT_FALSE(vm.isLoading());
    EXPECT_EQ(idsOf(vm.groupedEvents()), (QStringList{"apple_standup", "|", "apple_review", "|"}));
    const QVariantList rows = vm.property("groupedEvents").toList();
    const QVariantMap review =
        rows[1].toMap().value(QStringLiteral("events")).toList().value(0).toMap();
    EXPECT_EQ(review.value(QStringLiteral("location")), QStringLiteral("Room 4"));
    EXPECT_EQ(review.value(QStringLiteral("duration")), QStringLiteral("45m"));
    EXPECT_EQ(vm.dayTitle(rows[0].toMap().value(QStringLiteral("date")).toDateTime()),
              QStringLiteral("Today"));
    EXPECT_EQ(vm.dayTitle(rows[1].toMap().value(QStringLiteral("date")).toDateTime()),
              QStringLiteral("Tomorrow"));
    EXPECT_EQ(vm.dayTitle(chicago(12, 0)), QStringLiteral("Friday, Jun 12"));
    EXPECT_EQ(vm.timeText(review.value(QStringLiteral("start")).toDateTime()),
              QStringLiteral("10:00 AM"));
}

TEST_F(UpcomingLoadTest, WithoutCalendarAccessTheListIsEmpty)
{
    write(QStringLiteral("standup"), QStringLiteral("Standup"), chicago(10, 21));
    store.setAuthorizationStatus(EventStore::EntityType::Event,
                                 EventStore::AuthorizationStatus::Denied);
    AppleCalendarManager calendars(store, defaults, clock, center);
    UpcomingViewModel vm(calendars, clock, calendarApp);

    await(vm.loadEvents());

    EXPECT_TRUE(vm.groupedEvents().isEmpty());
    EXPECT_FALSE(vm.isLoading());
}

TEST_F(UpcomingLoadTest, OpenCalendarStartsTheCalendarApplication)
{
    AppleCalendarManager calendars(store, defaults, clock, center);
    UpcomingViewModel vm(calendars, clock, calendarApp);
    vm.openCalendarApp();
    EXPECT_TRUE(QTest::qWaitFor([&] { return launched == 1; }, 5000));
}

} // namespace
