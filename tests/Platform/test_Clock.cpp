#include "Clock.h"

#include <gtest/gtest.h>

using ovra::ManualClock;

namespace {

QDateTime utc(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

// UTC text, so a failing row prints readable instants.
std::string iso(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODate).toStdString();
}

ManualClock clockIn(const char* zone)
{
    const QTimeZone tz(zone);
    EXPECT_TRUE(tz.isValid()) << zone;
    return ManualClock(utc("2026-01-01T12:00:00Z"), tz);
}

struct AtCase
{
    const char* name;
    const char* zone;
    QDate date;
    QTime time;
    const char* expectedUtc;
};

} // namespace

// 2026 transitions: New York springs forward 8 March 02:00 and falls back 1 November 02:00;
// Berlin springs forward 29 March 02:00 and falls back 25 October 03:00.
TEST(Clock, AtResolvesGapsForwardAndRepeatedTimesToTheFirst)
{
    const AtCase cases[] = {
        {"plain winter day NY", "America/New_York", {2026, 1, 15}, {9, 0}, "2026-01-15T14:00:00Z"},
        {"plain summer day NY", "America/New_York", {2026, 6, 1}, {9, 0}, "2026-06-01T13:00:00Z"},
        {"before the gap NY", "America/New_York", {2026, 3, 8}, {1, 59}, "2026-03-08T06:59:00Z"},
        {"inside the gap NY", "America/New_York", {2026, 3, 8}, {2, 30}, "2026-03-08T07:00:00Z"},
        {"gap start NY", "America/New_York", {2026, 3, 8}, {2, 0}, "2026-03-08T07:00:00Z"},
        {"after the gap NY", "America/New_York", {2026, 3, 8}, {3, 0}, "2026-03-08T07:00:00Z"},
        {"repeated hour NY", "America/New_York", {2026, 11, 1}, {1, 30}, "2026-11-01T05:30:00Z"},
        {"after fall back NY", "America/New_York", {2026, 11, 1}, {2, 0}, "2026-11-01T07:00:00Z"},
        {"inside the gap Berlin", "Europe/Berlin", {2026, 3, 29}, {2, 30}, "2026-03-29T01:00:00Z"},
        {"after the gap Berlin", "Europe/Berlin", {2026, 3, 29}, {3, 15}, "2026-03-29T01:15:00Z"},
        {"repeated hour Berlin", "Europe/Berlin", {2026, 10, 25}, {2, 30}, "2026-10-25T00:30:00Z"},
        {"after fall back Berlin", "Europe/Berlin", {2026, 10, 25}, {3, 0}, "2026-10-25T02:00:00Z"},
        {"midnight Berlin", "Europe/Berlin", {2026, 7, 1}, {0, 0}, "2026-06-30T22:00:00Z"},
        // Samoa skipped 30 December 2011 entirely; the next instant is 31 December 00:00.
        {"skipped day Apia", "Pacific/Apia", {2011, 12, 30}, {12, 0}, "2011-12-30T10:00:00Z"},
    };
    for (const auto& c : cases) {
        const ManualClock clock = clockIn(c.zone);
        const QDateTime got = clock.at(c.date, c.time);
        EXPECT_EQ(iso(got), c.expectedUtc) << c.name;
        EXPECT_EQ(got.timeZone(), clock.timeZone()) << c.name;
    }
}

TEST(Clock, AddDaysKeepsWallTimeWhileAddHoursIsAbsolute)
{
    struct Case
    {
        const char* name;
        const char* zone;
        const char* from;
        int days;
        const char* plusDays;
        const char* plus24Hours;
    };
    const Case cases[] = {
        // 09:00 the day before spring forward: the next day at 09:00 is only 23 hours later.
        {"spring NY", "America/New_York", "2026-03-07T14:00:00Z", 1, "2026-03-08T13:00:00Z",
         "2026-03-08T14:00:00Z"},
        {"fall NY", "America/New_York", "2026-10-31T13:00:00Z", 1, "2026-11-01T14:00:00Z",
         "2026-11-01T13:00:00Z"},
        {"spring Berlin", "Europe/Berlin", "2026-03-28T08:00:00Z", 1, "2026-03-29T07:00:00Z",
         "2026-03-29T08:00:00Z"},
        {"fall Berlin", "Europe/Berlin", "2026-10-24T07:00:00Z", 1, "2026-10-25T08:00:00Z",
         "2026-10-25T07:00:00Z"},
        // 02:30 the day before lands in the gap and moves to 03:00.
        {"into the gap NY", "America/New_York", "2026-03-07T07:30:00Z", 1, "2026-03-08T07:00:00Z",
         "2026-03-08T07:30:00Z"},
        {"backwards over fall NY", "America/New_York", "2026-11-02T14:00:00Z", -2,
         "2026-10-31T13:00:00Z", "2026-11-03T14:00:00Z"},
        {"month end Berlin", "Europe/Berlin", "2026-01-31T11:00:00Z", 30, "2026-03-02T11:00:00Z",
         "2026-02-01T11:00:00Z"},
    };
    for (const auto& c : cases) {
        const ManualClock clock = clockIn(c.zone);
        EXPECT_EQ(iso(clock.addDays(utc(c.from), c.days)), c.plusDays) << c.name;
        EXPECT_EQ(iso(clock.addHours(utc(c.from), 24)), c.plus24Hours) << c.name;
    }
}

TEST(Clock, StartOfDayAndTodayFollowTheClocksZone)
{
    ManualClock clock = clockIn("America/New_York");
    // 04:30 UTC on 8 March is still 7 March in New York but already 8 March in Berlin.
    clock.setNow(utc("2026-03-08T04:30:00Z"));
    EXPECT_EQ(clock.today(), QDate(2026, 3, 7));
    EXPECT_EQ(iso(clock.startOfDay(clock.now())), "2026-03-07T05:00:00Z");
    EXPECT_EQ(iso(clock.startOfDay(QDate(2026, 11, 1))), "2026-11-01T04:00:00Z");

    clock.setTimeZone(QTimeZone("Europe/Berlin"));
    EXPECT_EQ(clock.today(), QDate(2026, 3, 8));
    EXPECT_EQ(iso(clock.startOfDay(clock.now())), "2026-03-07T23:00:00Z");

    // Where midnight itself is skipped the day starts at the first instant that exists.
    clock.setTimeZone(QTimeZone("America/Sao_Paulo"));
    EXPECT_EQ(iso(clock.startOfDay(QDate(2018, 11, 4))), "2018-11-04T03:00:00Z");
    EXPECT_EQ(iso(clock.at(QDate(2018, 11, 4), QTime(0, 30))), "2018-11-04T03:00:00Z");

    EXPECT_FALSE(clock.at(QDate(), QTime(9, 0)).isValid());
    EXPECT_FALSE(clock.addDays(QDateTime(), 1).isValid());

    clock.advance(3600);
    EXPECT_EQ(iso(clock.now()), "2026-03-08T05:30:00Z");
}
