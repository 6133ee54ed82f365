#include "ICalendarFile.h"

#include <gtest/gtest.h>

using namespace ovra;

namespace {

QByteArray calendarBytes(const QString& body)
{
    return ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + body + "END:VCALENDAR\r\n")
        .toUtf8();
}

ICalendarFile::Context fileContext(const char* zone)
{
    return {LocalCalendar{QStringLiteral("c"), QStringLiteral("Cal"), QStringLiteral("/nowhere")},
            QTimeZone(zone),
            {}};
}

/// "identifier MM-dd HH:mm (UTC) minutes title" for each occurrence.
QStringList describeOccurrences(const QList<LocalEvent>& events)
{
    QStringList out;
    for (const LocalEvent& e : events)
        out << QStringLiteral("%1 %2 %3m %4")
                   .arg(e.identifier, e.start.toUTC().toString(QStringLiteral("MM-dd HH:mm")),
                        QString::number(e.start.secsTo(e.end) / 60), e.title.value_or(QString()))
                   .trimmed();
    return out;
}

QStringList occurrencesOf(const QString& body, const char* zone, QDate from, int days)
{
    auto file = ICalendarFile::parse(calendarBytes(body), QStringLiteral("/nowhere/f.ics"));
    if (!file)
        return {QStringLiteral("unreadable")};
    const ICalendarFile::Context context = fileContext(zone);
    const QDateTime start = from.startOfDay(context.zone);
    return describeOccurrences(file->events(context, start, start.addDays(days)));
}

const char* const kMovedOn17th =
    "BEGIN:VEVENT\r\nUID:sync\r\nSUMMARY:Sync\r\nDTSTART:20260310T100000Z\r\n"
    "DURATION:PT1H\r\nRRULE:FREQ=WEEKLY\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:sync\r\nSUMMARY:Sync (Monday)\r\n"
    "RECURRENCE-ID;RANGE=THISANDFUTURE:20260317T100000Z\r\n"
    "DTSTART:20260316T140000Z\r\nDURATION:PT30M\r\nEND:VEVENT\r\n";

struct OccurrenceCase
{
    const char* name;
    const char* zone;
    const char* body;
    QDate from;
    int days;
    QStringList expected;
};

TEST(ICalendarFileTest, OccurrencesAreReadAsTheirAuthorsMeantThem)
{
    const OccurrenceCase cases[] = {
        {"one-word zones that the file defines",
         "Europe/Berlin",
         "BEGIN:VTIMEZONE\r\nTZID:Eastern\r\n"
         "BEGIN:STANDARD\r\nDTSTART:19701101T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\n"
         "TZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nEND:STANDARD\r\n"
         "BEGIN:DAYLIGHT\r\nDTSTART:19700308T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\n"
         "TZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
         "BEGIN:VTIMEZONE\r\nTZID:MyTimezone\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
         "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0200\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
         "BEGIN:VEVENT\r\nUID:east\r\nDTSTART;TZID=Eastern:20260310T090000\r\nEND:VEVENT\r\n"
         "BEGIN:VEVENT\r\nUID:mine\r\nDTSTART;TZID=MyTimezone:20260310T090000\r\n"
         "END:VEVENT\r\n",
         QDate(2026, 3, 10),
         1,
         {"mine 03-10 07:00 0m", "east 03-10 13:00 0m"}},
        {"UNTIL in UTC keeps the last day east of UTC",
         "Europe/Berlin",
         "BEGIN:VEVENT\r\nUID:plain\r\nDTSTART;TZID=Europe/Berlin:20190318T040000\r\n"
         "RRULE:FREQ=DAILY;UNTIL=20190320T030000Z\r\nEND:VEVENT\r\n"
         "BEGIN:VEVENT\r\nUID:weekdays\r\nDTSTART;TZID=Europe/Berlin:20190318T050000\r\n"
         "RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR;UNTIL=20190320T040000Z\r\nEND:VEVENT\r\n",
         QDate(2019, 3, 17),
         7,
         {"plain/20190318T030000Z 03-18 03:00 0m", "weekdays/20190318T040000Z 03-18 04:00 0m",
          "plain/20190319T030000Z 03-19 03:00 0m", "weekdays/20190319T040000Z 03-19 04:00 0m",
          "plain/20190320T030000Z 03-20 03:00 0m", "weekdays/20190320T040000Z 03-20 04:00 0m"}},
        {"THISANDFUTURE moves and changes every later occurrence",
         "UTC",
         kMovedOn17th,
         QDate(2026, 3, 9),
         22,
         {"sync/20260310T100000Z 03-10 10:00 60m Sync",
          "sync/20260317T100000Z 03-16 14:00 30m Sync (Monday)",
          "sync/20260324T100000Z 03-23 14:00 30m Sync (Monday)",
          "sync/20260331T100000Z 03-30 14:00 30m Sync (Monday)"}},
        {"an occurrence moved into the window from the day after it",
         "UTC",
         kMovedOn17th,
         QDate(2026, 3, 30),
         1,
         {"sync/20260331T100000Z 03-30 14:00 30m Sync (Monday)"}},
        {"THISANDFUTURE cancelled ends the series",
         "UTC",
         "BEGIN:VEVENT\r\nUID:s\r\nDTSTART:20260310T100000Z\r\nRRULE:FREQ=WEEKLY\r\n"
         "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:s\r\nSTATUS:CANCELLED\r\n"
         "RECURRENCE-ID;RANGE=THISANDFUTURE:20260324T100000Z\r\n"
         "DTSTART:20260324T100000Z\r\nEND:VEVENT\r\n",
         QDate(2026, 3, 9),
         28,
         {"s/20260310T100000Z 03-10 10:00 0m", "s/20260317T100000Z 03-17 10:00 0m"}},
        {"RDATE periods keep their own length",
         "UTC",
         "BEGIN:VEVENT\r\nUID:p\r\nDTSTART:20260310T090000Z\r\nDURATION:PT1H\r\n"
         "RDATE;VALUE=PERIOD:20260312T150000Z/20260312T173000Z,20260313T080000Z/PT15M\r\n"
         "END:VEVENT\r\n",
         QDate(2026, 3, 10),
         7,
         {"p/20260310T090000Z 03-10 09:00 60m", "p/20260312T150000Z 03-12 15:00 150m",
          "p/20260313T080000Z 03-13 08:00 15m"}},
        {"a moved all-day occurrence whose id has a time shows once",
         "America/New_York",
         "BEGIN:VEVENT\r\nUID:bins\r\nSUMMARY:Bins\r\nDTSTART;VALUE=DATE:20260303\r\n"
         "RRULE:FREQ=WEEKLY\r\nEND:VEVENT\r\n"
         "BEGIN:VEVENT\r\nUID:bins\r\nSUMMARY:Bins (late)\r\n"
         "RECURRENCE-ID;TZID=Europe/Berlin:20260310T000000\r\n"
         "DTSTART;VALUE=DATE:20260311\r\nDTEND;VALUE=DATE:20260312\r\nEND:VEVENT\r\n"
         "BEGIN:VEVENT\r\nUID:bins\r\nSUMMARY:Bins (early)\r\n"
         "RECURRENCE-ID:20260317T000000Z\r\n"
         "DTSTART;VALUE=DATE:20260316\r\nDTEND;VALUE=DATE:20260317\r\nEND:VEVENT\r\n",
         QDate(2026, 3, 9),
         14,
         {"bins/20260310 03-11 04:00 1440m Bins (late)",
          "bins/20260317 03-16 04:00 1440m Bins (early)"}},
        {"two copies of one event under one UID show once",
         "UTC",
         "BEGIN:VEVENT\r\nUID:twice\r\nSEQUENCE:1\r\nSUMMARY:Old\r\n"
         "DTSTART:20260310T090000Z\r\nRRULE:FREQ=DAILY\r\nEND:VEVENT\r\n"
         "BEGIN:VEVENT\r\nUID:twice\r\nSEQUENCE:2\r\nSUMMARY:New\r\n"
         "DTSTART:20260310T090000Z\r\nRRULE:FREQ=DAILY\r\nEND:VEVENT\r\n"
         "BEGIN:VEVENT\r\nUID:once\r\nDTSTART:20260311T120000Z\r\nEND:VEVENT\r\n"
         "BEGIN:VEVENT\r\nUID:once\r\nDTSTART:20260311T120000Z\r\nEND:VEVENT\r\n",
         QDate(2026, 3, 11),
         1,
         {"twice/20260311T090000Z 03-11 09:00 0m New", "once 03-11 12:00 0m"}},
        {"events without a UID are events of their own, beside copies under one UID",
         "UTC",
         "BEGIN:VEVENT\r\nSUMMARY:Choir\r\nDTSTART:20260301T190000Z\r\nRRULE:FREQ=DAILY\r\n"
         "END:VEVENT\r\n"
         "BEGIN:VEVENT\r\nSUMMARY:Gym\r\nDTSTART:20260301T190000Z\r\nRRULE:FREQ=DAILY\r\n"
         "END:VEVENT\r\n"
         "BEGIN:VEVENT\r\nSUMMARY:Call\r\nDTSTART:20260311T190000Z\r\nEND:VEVENT\r\n"
         "BEGIN:VEVENT\r\nSUMMARY:Dinner\r\nDTSTART:20260311T190000Z\r\nEND:VEVENT\r\n"
         "BEGIN:VEVENT\r\nUID:copy\r\nSUMMARY:Talk\r\nDTSTART:20260311T190000Z\r\n"
         "END:VEVENT\r\n"
         "BEGIN:VEVENT\r\nUID:copy\r\nSUMMARY:Talk\r\nDTSTART:20260311T190000Z\r\n"
         "END:VEVENT\r\n",
         QDate(2026, 3, 11),
         1,
         {"f/20260311T190000Z 03-11 19:00 0m Choir", "f#2/20260311T190000Z 03-11 19:00 0m Gym",
          "f#3 03-11 19:00 0m Call", "f#4 03-11 19:00 0m Dinner", "copy 03-11 19:00 0m Talk"}},
    };
    for (const OccurrenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(occurrencesOf(QString::fromUtf8(c.body), c.zone, c.from, c.days)
                      .join(u'\n')
                      .toStdString(),
                  c.expected.join(u'\n').toStdString());
    }
}

TEST(ICalendarFileTest, SeriesStartNearTheWindowWithoutLosingCountOrPhase)
{
    // Each file is asked about several windows in turn, later ones before earlier ones, so
    // that counted rules start from positions remembered by earlier queries.
    struct Window
    {
        QDate from;
        int days;
        QStringList expected;
    };
    struct Series
    {
        const char* name;
        const char* event;
        QList<Window> windows;
    };
    const Series series[] = {
        {"yearly on 29 February",
         "DTSTART;VALUE=DATE:19600229\r\nRRULE:FREQ=YEARLY",
         {{QDate(2027, 2, 1), 40, {}}, {QDate(2028, 2, 1), 40, {"e/20280229 02-29 00:00 1440m"}}}},
        {"monthly on the 31st",
         "DTSTART;VALUE=DATE:20200131\r\nRRULE:FREQ=MONTHLY",
         {{QDate(2026, 4, 1), 61, {"e/20260531 05-31 00:00 1440m"}}}},
        {"monthly on the 31st, counted",
         "DTSTART;VALUE=DATE:20260131\r\nRRULE:FREQ=MONTHLY;COUNT=10",
         {{QDate(2027, 7, 1), 31, {}},
          {QDate(2027, 5, 1), 31, {"e/20270531 05-31 00:00 1440m"}},
          {QDate(2026, 4, 1), 30, {}}}},
        {"two weekdays, counted",
         "DTSTART:20240101T090000Z\r\nRRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=300",
         {{QDate(2026, 11, 9),
           7,
           {"e/20261109T090000Z 11-09 09:00 0m", "e/20261111T090000Z 11-11 09:00 0m"}},
          {QDate(2026, 3, 9),
           7,
           {"e/20260309T090000Z 03-09 09:00 0m", "e/20260311T090000Z 03-11 09:00 0m"}},
          {QDate(2026, 11, 16), 7, {}},
          {QDate(2026, 11, 9),
           7,
           {"e/20261109T090000Z 11-09 09:00 0m", "e/20261111T090000Z 11-11 09:00 0m"}}}},
        {"every third day, counted",
         "DTSTART:20200101T120000Z\r\nRRULE:FREQ=DAILY;INTERVAL=3;COUNT=1000",
         {{QDate(2028, 3, 14), 7, {"e/20280316T120000Z 03-16 12:00 0m"}}}},
    };
    const ICalendarFile::Context context = fileContext("UTC");
    for (const Series& s : series) {
        SCOPED_TRACE(s.name);
        const auto file = ICalendarFile::parse(
            calendarBytes(QStringLiteral("BEGIN:VEVENT\r\nUID:e\r\n%1\r\nEND:VEVENT\r\n")
                              .arg(QString::fromUtf8(s.event))),
            QStringLiteral("/nowhere/f.ics"));
        ASSERT_TRUE(file.has_value());
        for (const Window& w : s.windows) {
            SCOPED_TRACE(w.from.toString(Qt::ISODate).toStdString());
            const QDateTime start = w.from.startOfDay(QTimeZone::utc());
            EXPECT_EQ(describeOccurrences(file->events(context, start, start.addDays(w.days)))
                          .join(u'\n')
                          .toStdString(),
                      w.expected.join(u'\n').toStdString());
        }
    }
}

TEST(ICalendarFileTest, LargeCalendarsShowEveryOccurrence)
{
    // Birthdays since the 1940s and weekly meetings: every one of the month's occurrences is
    // there, however long the series' history.
    QString body;
    int decemberBirthdays = 0;
    for (int i = 0; i < 1500; ++i) {
        const QDate born(1940 + i % 60, 1 + i % 12, 1 + i % 28);
        decemberBirthdays += born.month() == 12;
        body += QStringLiteral("BEGIN:VEVENT\r\nUID:b%1\r\nDTSTART;VALUE=DATE:%2\r\n"
                               "RRULE:FREQ=YEARLY\r\nEND:VEVENT\r\n")
                    .arg(i)
                    .arg(born.toString(QStringLiteral("yyyyMMdd")));
    }
    for (int i = 0; i < 300; ++i)
        body += QStringLiteral("BEGIN:VEVENT\r\nUID:w%1\r\nDTSTART;TZID=Europe/Berlin:"
                               "%2\r\nRRULE:FREQ=WEEKLY\r\nEND:VEVENT\r\n")
                    .arg(i)
                    .arg(QDateTime(QDate(2016, 1, 4 + i % 5), QTime(10 + i % 8, 0))
                             .toString(QStringLiteral("yyyyMMdd'T'HHmmss")));
    const auto file = ICalendarFile::parse(calendarBytes(body), QStringLiteral("/nowhere/f.ics"));
    ASSERT_TRUE(file.has_value());
    const ICalendarFile::Context context = fileContext("Europe/Berlin");
    const QDateTime start = QDate(2026, 12, 1).startOfDay(context.zone);
    const QList<LocalEvent> events = file->events(context, start, start.addMonths(1));
    const auto count = [&](QChar kind) {
        return std::count_if(events.begin(), events.end(),
                             [&](const LocalEvent& e) { return e.identifier.startsWith(kind); });
    };
    EXPECT_EQ(count(u'b'), decemberBirthdays);
    // 60 series a weekday; December 2026 has four Mondays and Fridays, five of the others.
    EXPECT_EQ(count(u'w'), 60 * (4 + 5 + 5 + 5 + 4));
}

} // namespace
