#include "Await.h"
#include "Clock.h"
#include "EventStore.h"
#include "TestEnv.h"
#include "ThreadCpuTimer.h"
#include "UserDefaults.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ovra;
using Status = EventStore::AuthorizationStatus;
using Entity = EventStore::EntityType;

namespace {

const QTimeZone kNewYork("America/New_York");

QDateTime ny(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), kNewYork);
}

QString vcalendar(const QString& body)
{
    return QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n") + body +
           QStringLiteral("END:VCALENDAR\r\n");
}

class EventStoreTest : public test::TempEnv
{
protected:
    void SetUp() override
    {
        TempEnv::SetUp();
        QDir(root()).mkpath(QStringLiteral("calendars/work"));
        store.setAuthorizationStatus(Entity::Event, Status::FullAccess);
        store.setAuthorizationStatus(Entity::Reminder, Status::FullAccess);
    }

    QString workFile(const QString& name) const
    {
        return path(QStringLiteral("calendars/work/") + name);
    }

    void write(const QString& name, const QString& body)
    {
        QFile file(workFile(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(vcalendar(body).toUtf8());
    }

    QByteArray read(const QString& name) const
    {
        QFile file(workFile(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QList<LocalEvent> day(int y, int mo, int d) const
    {
        const QDateTime start = ny(y, mo, d);
        return test::await(store.eventsInBackground(start, start.addDays(1)));
    }

    UserDefaults defaults{QStringLiteral(":memory:")};
    ManualClock clock{ny(2026, 3, 10, 18), kNewYork};
    EventStore store{defaults, clock, {path(QStringLiteral("calendars"))}};
};

TEST_F(EventStoreTest, CalendarsComeFromRootSubfoldersAndAddedFoldersOnce)
{
    QFile name(workFile(QStringLiteral("displayname")));
    ASSERT_TRUE(name.open(QIODevice::WriteOnly));
    name.write("Work Calendar\n");
    name.close();
    QDir(root()).mkpath(QStringLiteral("elsewhere/home"));
    store.setCalendarFolders({path(QStringLiteral("elsewhere/home")), workFile(QString()),
                              path(QStringLiteral("missing"))});

    const QList<LocalCalendar> calendars = store.calendars();
    ASSERT_EQ(calendars.size(), 2);
    EXPECT_EQ(calendars[0].title, QStringLiteral("Work Calendar"));
    EXPECT_EQ(calendars[1].title, QStringLiteral("home"));
    EXPECT_NE(calendars[0].identifier, calendars[1].identifier);
    EXPECT_EQ(calendars[0].identifier, store.calendars()[0].identifier);
}

TEST_F(EventStoreTest, RecurringEventExpandsWithExceptionsOverridesAndOwnIdentifiers)
{
    // Daily at 09:00 New York time across the spring-forward night (2026-03-08), one day
    // excluded, one moved to 15:00, one cancelled through an override.
    write(QStringLiteral("standup.ics"),
          QStringLiteral("BEGIN:VEVENT\r\nUID:standup\r\nSUMMARY:Standup\r\n"
                         "DTSTART;TZID=America/New_York:20260305T090000\r\n"
                         "DTEND;TZID=America/New_York:20260305T091500\r\n"
                         "RRULE:FREQ=DAILY;COUNT=10\r\n"
                         "EXDATE;TZID=America/New_York:20260307T090000\r\nEND:VEVENT\r\n"
                         "BEGIN:VEVENT\r\nUID:standup\r\nSUMMARY:Standup (moved)\r\n"
                         "RECURRENCE-ID;TZID=America/New_York:20260310T090000\r\n"
                         "DTSTART;TZID=America/New_York:20260310T150000\r\n"
                         "DTEND;TZID=America/New_York:20260310T151500\r\nEND:VEVENT\r\n"
                         "BEGIN:VEVENT\r\nUID:standup\r\nSTATUS:CANCELLED\r\n"
                         "RECURRENCE-ID:20260311T130000Z\r\n"
                         "DTSTART:20260311T130000Z\r\nEND:VEVENT\r\n"));

    const QList<LocalEvent> week =
        test::await(store.eventsInBackground(ny(2026, 3, 6), ny(2026, 3, 13)));
    QStringList starts;
    QStringList ids;
    for (const LocalEvent& e : week) {
        starts << e.start.toTimeZone(kNewYork).toString(QStringLiteral("MM-dd HH:mm"));
        ids << e.identifier;
    }
    EXPECT_EQ(starts, (QStringList{"03-06 09:00", "03-08 09:00", "03-09 09:00", "03-10 15:00",
                                   "03-12 09:00"}));
    EXPECT_EQ(ids, (QStringList{"standup/20260306T140000Z", "standup/20260308T130000Z",
                                "standup/20260309T130000Z", "standup/20260310T130000Z",
                                "standup/20260312T130000Z"}));
    EXPECT_EQ(week[3].title, QStringLiteral("Standup (moved)"));
    EXPECT_EQ(week[0].start.secsTo(week[0].end), 15 * 60);
    // COUNT=10 ends the series on 03-14.
    EXPECT_TRUE(day(2026, 3, 15).isEmpty());
}

TEST_F(EventStoreTest, WindowKeepsEventsThatOverlapIt)
{
    write(QStringLiteral("a.ics"),
          QStringLiteral("BEGIN:VEVENT\r\nUID:early\r\nDTSTART;TZID=America/New_York:"
                         "20260310T003000\r\nDTEND;TZID=America/New_York:20260310T010000\r\n"
                         "END:VEVENT\r\n"
                         "BEGIN:VEVENT\r\nUID:late-tomorrow\r\nDTSTART:20260312T030000Z\r\n"
                         "END:VEVENT\r\n"
                         "BEGIN:VEVENT\r\nUID:after\r\nDTSTART;TZID=America/New_York:"
                         "20260312T003000\r\nEND:VEVENT\r\n"
                         "BEGIN:VEVENT\r\nUID:overnight\r\nDTSTART;TZID=America/New_York:"
                         "20260309T230000\r\nDURATION:PT2H\r\nEND:VEVENT\r\n"
                         "BEGIN:VEVENT\r\nUID:ended-yesterday\r\nDTSTART;TZID=America/New_York:"
                         "20260309T220000\r\nDTEND;TZID=America/New_York:20260310T000000\r\n"
                         "END:VEVENT\r\n"));

    QStringList ids;
    for (const LocalEvent& e :
         test::await(store.eventsInBackground(ny(2026, 3, 10), ny(2026, 3, 12))))
        ids << e.identifier;
    EXPECT_EQ(ids, (QStringList{"overnight", "early", "late-tomorrow"}));
}

TEST_F(EventStoreTest, AllDayEventsAreLocalDays)
{
    write(QStringLiteral("days.ics"),
          QStringLiteral("BEGIN:VEVENT\r\nUID:holiday\r\nSUMMARY:Holiday\r\n"
                         "DTSTART;VALUE=DATE:20260310\r\nEND:VEVENT\r\n"
                         "BEGIN:VEVENT\r\nUID:trip\r\nDTSTART;VALUE=DATE:20260309\r\n"
                         "DTEND;VALUE=DATE:20260312\r\nEND:VEVENT\r\n"
                         "BEGIN:VEVENT\r\nUID:birthday\r\nDTSTART;VALUE=DATE:20200311\r\n"
                         "RRULE:FREQ=YEARLY\r\nEND:VEVENT\r\n"));

    const QList<LocalEvent> today = day(2026, 3, 10);
    ASSERT_EQ(today.size(), 2);
    EXPECT_EQ(today[0].identifier, QStringLiteral("trip"));
    EXPECT_EQ(today[1].identifier, QStringLiteral("holiday"));
    EXPECT_TRUE(today[1].isAllDay);
    EXPECT_EQ(today[1].start, ny(2026, 3, 10));
    EXPECT_EQ(today[1].end, ny(2026, 3, 11));

    const QList<LocalEvent> tomorrow = day(2026, 3, 11);
    QStringList ids;
    for (const LocalEvent& e : tomorrow)
        ids << e.identifier;
    EXPECT_EQ(ids, (QStringList{"trip", "birthday/20260311"}));
    EXPECT_TRUE(day(2026, 3, 12).isEmpty());
}

TEST_F(EventStoreTest, AttendeesCarryStatusAndTheUserIsRecognised)
{
    store.setOwnAddresses({QStringLiteral("Me@Example.org")});
    write(QStringLiteral("meet.ics"),
          QStringLiteral("BEGIN:VEVENT\r\nUID:meet\r\nDTSTART:20260310T150000Z\r\n"
                         "ATTENDEE;CN=Ann;PARTSTAT=ACCEPTED:mailto:ann@example.org\r\n"
                         "ATTENDEE;PARTSTAT=DECLINED:mailto:bob@example.org\r\n"
                         "ATTENDEE;PARTSTAT=TENTATIVE:mailto:cy@example.org\r\n"
                         "ATTENDEE:mailto:me@example.org\r\n"
                         "END:VEVENT\r\n"));

    const QList<LocalEvent> events = day(2026, 3, 10);
    ASSERT_EQ(events.size(), 1);
    const QList<LocalParticipant>& a = events[0].attendees;
    ASSERT_EQ(a.size(), 4);
    EXPECT_EQ(a[0].name, QStringLiteral("Ann"));
    EXPECT_EQ(a[0].status, LocalParticipant::Status::Accepted);
    EXPECT_FALSE(a[1].name.has_value());
    EXPECT_EQ(a[1].url.toString(), QStringLiteral("mailto:bob@example.org"));
    EXPECT_EQ(a[1].status, LocalParticipant::Status::Declined);
    EXPECT_EQ(a[2].status, LocalParticipant::Status::Tentative);
    // No PARTSTAT means the invitation is unanswered.
    EXPECT_EQ(a[3].status, LocalParticipant::Status::Pending);
    EXPECT_TRUE(a[3].isCurrentUser);
    EXPECT_FALSE(a[0].isCurrentUser);
}

TEST_F(EventStoreTest, AddressesOfConnectedMailAccountsAreTheUsersToo)
{
    store.setOwnAddresses({QStringLiteral("me@example.org")});
    store.setAccountAddresses({QStringLiteral("Work@Example.com")});
    write(QStringLiteral("invite.ics"),
          QStringLiteral("BEGIN:VEVENT\r\nUID:invite\r\nDTSTART:20260310T150000Z\r\n"
                         "ATTENDEE;PARTSTAT=NEEDS-ACTION:mailto:work@example.com\r\n"
                         "ATTENDEE:mailto:me@example.org\r\n"
                         "ATTENDEE:mailto:other@example.com\r\n"
                         "END:VEVENT\r\n"));

    const QList<LocalEvent> events = day(2026, 3, 10);
    ASSERT_EQ(events.size(), 1);
    const QList<LocalParticipant>& a = events[0].attendees;
    ASSERT_EQ(a.size(), 3);
    EXPECT_TRUE(a[0].isCurrentUser);
    EXPECT_EQ(a[0].status, LocalParticipant::Status::Pending);
    EXPECT_TRUE(a[1].isCurrentUser);
    EXPECT_FALSE(a[2].isCurrentUser);

    store.setAccountAddresses({});
    EXPECT_FALSE(day(2026, 3, 10)[0].attendees[0].isCurrentUser);
}

TEST_F(EventStoreTest, RunawayRuleEndsAndBrokenFilesAreSkipped)
{
    write(QStringLiteral("runaway.ics"),
          QStringLiteral("BEGIN:VEVENT\r\nUID:runaway\r\nDTSTART:19700101T000000Z\r\n"
                         "RRULE:FREQ=SECONDLY\r\nEND:VEVENT\r\n"));
    QFile junk(workFile(QStringLiteral("junk.ics")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a calendar at all");
    junk.close();
    write(QStringLiteral("ok.ics"), QStringLiteral("BEGIN:VEVENT\r\nUID:ok\r\n"
                                                   "DTSTART:20260310T150000Z\r\nEND:VEVENT\r\n"));

    // An event every second since 1970 does occur today, but only up to a cap.
    const QList<LocalEvent> events = day(2026, 3, 10);
    const auto ok = std::count_if(events.begin(), events.end(),
                                  [](const LocalEvent& e) { return e.identifier == "ok"; });
    EXPECT_EQ(ok, 1);
    EXPECT_LE(events.size(), 1001);
}

TEST_F(EventStoreTest, LongRunningSeriesShowInTodaysWindowInStep)
{
    // Series that began years ago: each occurrence of the day, none left out, in the rule's step.
    struct Case
    {
        const char* rule;
        const char* dtstart;
        qint64 step;
    };
    const Case cases[] = {
        {"FREQ=HOURLY", "20100101T093000Z", 3600},
        {"FREQ=HOURLY;INTERVAL=5", "20100101T093000Z", 5 * 3600},
        {"FREQ=MINUTELY;INTERVAL=15", "20230101T000000Z", 15 * 60},
        {"FREQ=MINUTELY;INTERVAL=7", "20230101T000100", 7 * 60},
    };
    const QDateTime dayStart = ny(2026, 3, 10);
    const QDateTime dayEnd = dayStart.addDays(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        write(QStringLiteral("series.ics"),
              QStringLiteral("BEGIN:VEVENT\r\nUID:s\r\nDTSTART:%1\r\nDURATION:PT1M\r\n"
                             "RRULE:%2\r\nEND:VEVENT\r\n")
                  .arg(QString::fromLatin1(c.dtstart), QString::fromLatin1(c.rule)));
        const QList<LocalEvent> events = test::await(store.eventsInBackground(dayStart, dayEnd));
        ASSERT_FALSE(events.isEmpty());
        EXPECT_LT(dayStart.secsTo(events.first().start), c.step);
        EXPECT_LE(events.last().start.secsTo(dayEnd), c.step);
        for (qsizetype i = 1; i < events.size(); ++i)
            ASSERT_EQ(events[i - 1].start.secsTo(events[i].start), c.step) << i;
    }
}

TEST_F(EventStoreTest, HostileRulesEndQuickly)
{
    // Rules that never match or match every second: a query must not search for long.
    const QString never =
        QStringLiteral("BEGIN:VEVENT\r\nUID:n\r\nDTSTART:20100101T000000Z\r\nRRULE:%1\r\n"
                       "END:VEVENT\r\n");
    QString secondly = QStringLiteral("BEGIN:VEVENT\r\nUID:s\r\nDTSTART:20260101T000000Z\r\n");
    for (int i = 0; i < 50; ++i)
        secondly += QStringLiteral("RRULE:FREQ=SECONDLY\r\n");
    secondly += QStringLiteral("END:VEVENT\r\n");
    const QString files[] = {
        never.arg(QStringLiteral("FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30")),
        never.arg(QStringLiteral("FREQ=HOURLY;BYMONTH=2;BYMONTHDAY=30")),
        never.arg(QStringLiteral("FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30")),
        never.arg(QStringLiteral("FREQ=MINUTELY;COUNT=5;BYMONTH=2;BYMONTHDAY=30")),
        secondly,
        // A start whose month and day do not exist must not be walked hour by hour to today.
        QStringLiteral("BEGIN:VEVENT\r\nUID:h\r\nDTSTART:10050050T080000Z\r\n"
                       "RRULE:FREQ=HOURLY\r\nEND:VEVENT\r\n"),
    };
    for (const QString& body : files) {
        SCOPED_TRACE(body.toStdString());
        write(QStringLiteral("hostile.ics"), body);
        // CPU time: a loaded machine stretches wall time, not the work done. The process's, as
        // the files are read on the thread pool.
        const test::ThreadCpuTimer timer(CLOCK_PROCESS_CPUTIME_ID);
        const QList<LocalEvent> events =
            test::await(store.eventsInBackground(ny(2026, 3, 10), ny(2026, 3, 12)));
        EXPECT_LT(timer.elapsedMs(), 1000);
        EXPECT_LE(events.size(), 5000);
    }
}

TEST_F(EventStoreTest, DeeplyNestedFileIsRefused)
{
    QByteArray deep;
    for (int i = 0; i < 30000; ++i)
        deep += "BEGIN:VCALENDAR\r\n";
    deep += "BEGIN:VEVENT\r\nUID:deep\r\nDTSTART:20260310T150000Z\r\nEND:VEVENT\r\n";
    for (int i = 0; i < 30000; ++i)
        deep += "END:VCALENDAR\r\n";
    QFile file(workFile(QStringLiteral("deep.ics")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(deep);
    file.close();
    write(QStringLiteral("ok.ics"), QStringLiteral("BEGIN:VEVENT\r\nUID:ok\r\n"
                                                   "DTSTART:20260310T160000Z\r\nEND:VEVENT\r\n"));

    // Files are read off the GUI thread, on stacks smaller than the main one.
    QList<LocalEvent> events;
    std::unique_ptr<QThread> reader(QThread::create([&] { events = day(2026, 3, 10); }));
    reader->setStackSize(512 * 1024);
    reader->start();
    ASSERT_TRUE(reader->wait(10000));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].identifier, QStringLiteral("ok"));
}

TEST_F(EventStoreTest, ZonesDefinedInTheFileAndLibicalNamesAreHonoured)
{
    // The user is in Berlin; the file names zones the system may not know by that name.
    ManualClock berlinClock{ny(2026, 3, 10, 18), QTimeZone("Europe/Berlin")};
    EventStore berlin{defaults, berlinClock, {path(QStringLiteral("calendars"))}};
    write(QStringLiteral("zones.ics"),
          QStringLiteral("BEGIN:VTIMEZONE\r\nTZID:Office Time\r\nBEGIN:STANDARD\r\n"
                         "DTSTART:19700101T000000\r\nTZOFFSETFROM:-0330\r\nTZOFFSETTO:-0330\r\n"
                         "END:STANDARD\r\nEND:VTIMEZONE\r\n"
                         "BEGIN:VEVENT\r\nUID:custom\r\n"
                         "DTSTART;TZID=Office Time:20260310T120000\r\nEND:VEVENT\r\n"
                         "BEGIN:VEVENT\r\nUID:ny\r\nDTSTART;TZID=/freeassociation.sourceforge.net/"
                         "America/New_York:20260310T090000\r\nEND:VEVENT\r\n"
                         "BEGIN:VEVENT\r\nUID:ny-weekly\r\nDTSTART;TZID=/freeassociation."
                         "sourceforge.net/America/New_York:20260303T100000\r\n"
                         "RRULE:FREQ=WEEKLY\r\nEND:VEVENT\r\n"));

    QHash<QString, QDateTime> starts;
    for (const LocalEvent& e :
         test::await(berlin.eventsInBackground(ny(2026, 3, 10), ny(2026, 3, 11))))
        starts.insert(e.identifier, e.start);
    const auto utc = [](int h, int m) {
        return QDateTime(QDate(2026, 3, 10), QTime(h, m), QTimeZone::utc());
    };
    EXPECT_EQ(starts.value(QStringLiteral("custom")), utc(15, 30));
    EXPECT_EQ(starts.value(QStringLiteral("ny")), utc(13, 0));
    EXPECT_EQ(starts.value(QStringLiteral("ny-weekly/20260310T140000Z")), utc(14, 0));
}

TEST_F(EventStoreTest, RemindersReadPriorityDueAndCompletion)
{
    write(QStringLiteral("tasks.ics"),
          QStringLiteral("BEGIN:VTODO\r\nUID:t1\r\nSUMMARY:Pay rent\r\nPRIORITY:1\r\n"
                         "DESCRIPTION:before noon\r\nDUE;VALUE=DATE:20260311\r\nEND:VTODO\r\n"
                         "BEGIN:VTODO\r\nUID:t2\r\nDUE;TZID=Europe/Berlin:20260310T120000\r\n"
                         "END:VTODO\r\n"
                         "BEGIN:VTODO\r\nUID:done\r\nSTATUS:COMPLETED\r\nEND:VTODO\r\n"
                         "BEGIN:VTODO\r\nUID:done-by-date\r\nCOMPLETED:20260301T100000Z\r\n"
                         "END:VTODO\r\n"
                         "BEGIN:VTODO\r\nUID:dropped\r\nSTATUS:CANCELLED\r\nEND:VTODO\r\n"));

    const QList<LocalReminder> open = test::await(store.incompleteRemindersInBackground());
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open[0].identifier, QStringLiteral("t1"));
    EXPECT_EQ(open[0].title, QStringLiteral("Pay rent"));
    EXPECT_EQ(open[0].notes, QStringLiteral("before noon"));
    EXPECT_EQ(open[0].priority, 1);
    EXPECT_EQ(open[0].due, ny(2026, 3, 11));
    EXPECT_EQ(open[0].calendar.title, QStringLiteral("work"));
    EXPECT_FALSE(open[1].title.has_value());
    EXPECT_EQ(open[1].priority, 0);
    EXPECT_EQ(open[1].due, QDateTime(QDate(2026, 3, 10), QTime(11, 0), QTimeZone::utc()));

    const auto done = store.reminder(QStringLiteral("done-by-date"));
    ASSERT_TRUE(done.has_value());
    EXPECT_TRUE(done->isCompleted);
}

TEST_F(EventStoreTest, CompletionIsWrittenToTheFileAndReadBack)
{
    write(QStringLiteral("tasks.ics"),
          QStringLiteral("BEGIN:VTODO\r\nUID:a\r\nSUMMARY:A\r\nX-KEEP:me\r\nEND:VTODO\r\n"
                         "BEGIN:VTODO\r\nUID:b\r\nSUMMARY:B\r\nEND:VTODO\r\n"));
    const QDateTime when(QDate(2026, 3, 10), QTime(23, 5, 9), QTimeZone::utc());

    QString error;
    ASSERT_TRUE(store.markCompleted(QStringLiteral("a"), when, &error)) << error.toStdString();

    const QString text = QString::fromUtf8(read(QStringLiteral("tasks.ics")));
    EXPECT_TRUE(text.contains(QStringLiteral("STATUS:COMPLETED")));
    EXPECT_TRUE(text.contains(QStringLiteral("COMPLETED:20260310T230509Z")));
    EXPECT_TRUE(text.contains(QStringLiteral("PERCENT-COMPLETE:100")));
    EXPECT_TRUE(text.contains(QStringLiteral("X-KEEP:me")));
    const auto a = store.reminder(QStringLiteral("a"));
    ASSERT_TRUE(a.has_value());
    EXPECT_TRUE(a->isCompleted);
    EXPECT_EQ(a->completionDate, when);
    const QList<LocalReminder> open = test::await(store.incompleteRemindersInBackground());
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open[0].identifier, QStringLiteral("b"));
}

TEST_F(EventStoreTest, TasksWithoutAUidAreTasksOfTheirOwn)
{
    write(QStringLiteral("chores.ics"),
          QStringLiteral("BEGIN:VTODO\r\nSUMMARY:Dishes\r\nEND:VTODO\r\n"
                         "BEGIN:VTODO\r\nUID:kept\r\nSUMMARY:Post\r\nEND:VTODO\r\n"
                         "BEGIN:VTODO\r\nSUMMARY:Laundry\r\nEND:VTODO\r\n"));
    QStringList ids;
    for (const LocalReminder& r : test::await(store.incompleteRemindersInBackground()))
        ids.append(r.identifier + u' ' + r.title.value_or(QString()));
    EXPECT_EQ(ids, QStringList({QStringLiteral("chores Dishes"), QStringLiteral("kept Post"),
                                QStringLiteral("chores#2 Laundry")}));

    // Completing the second one leaves the first open.
    QString error;
    ASSERT_TRUE(store.markCompleted(QStringLiteral("chores#2"), clock.now(), &error))
        << error.toStdString();
    const auto dishes = store.reminder(QStringLiteral("chores"));
    const auto laundry = store.reminder(QStringLiteral("chores#2"));
    ASSERT_TRUE(dishes.has_value() && laundry.has_value());
    EXPECT_EQ(dishes->title, QStringLiteral("Dishes"));
    EXPECT_FALSE(dishes->isCompleted);
    EXPECT_EQ(laundry->title, QStringLiteral("Laundry"));
    EXPECT_TRUE(laundry->isCompleted);
}

TEST_F(EventStoreTest, CompletionRefusesWithoutChangingTheFile)
{
    write(QStringLiteral("tasks.ics"), QStringLiteral("BEGIN:VTODO\r\nUID:a\r\nEND:VTODO\r\n"));
    write(QStringLiteral("odd.ics"), QStringLiteral("BEGIN:VTODO\r\nUID:odd\r\n"
                                                    "DUE:not-a-date\r\nEND:VTODO\r\n"));
    const QByteArray before = read(QStringLiteral("tasks.ics"));
    const QByteArray oddBefore = read(QStringLiteral("odd.ics"));
    const QDateTime when = clock.now();
    QString error;

    EXPECT_FALSE(store.markCompleted(QStringLiteral("missing"), when, &error));
    EXPECT_FALSE(error.isEmpty());
    // A file with a line libical could not read would lose that line if written back.
    EXPECT_FALSE(store.markCompleted(QStringLiteral("odd"), when, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("could not be read"))) << error.toStdString();
    EXPECT_EQ(read(QStringLiteral("odd.ics")), oddBefore);

    store.setAuthorizationStatus(Entity::Reminder, Status::Denied);
    EXPECT_FALSE(store.markCompleted(QStringLiteral("a"), when, &error));
    EXPECT_EQ(read(QStringLiteral("tasks.ics")), before);
    EXPECT_TRUE(test::await(store.incompleteRemindersInBackground()).isEmpty());
}

TEST_F(EventStoreTest, ConsentIsAskedOnceAndKeptPerEntityType)
{
    store.setAuthorizationStatus(Entity::Event, Status::NotDetermined);
    store.setAuthorizationStatus(Entity::Reminder, Status::NotDetermined);
    write(QStringLiteral("e.ics"), QStringLiteral("BEGIN:VEVENT\r\nUID:e\r\n"
                                                  "DTSTART:20260310T150000Z\r\nEND:VEVENT\r\n"));
    EXPECT_TRUE(day(2026, 3, 10).isEmpty());

    const auto noPrompt = ovra::test::await(store.requestFullAccess(Entity::Event));
    EXPECT_FALSE(noPrompt.granted);
    EXPECT_TRUE(noPrompt.error.has_value());
    EXPECT_EQ(store.authorizationStatus(Entity::Event), Status::NotDetermined);

    QList<Entity> asked;
    store.setAccessPrompt([&](Entity type) -> QCoro::Task<bool> {
        asked.append(type);
        co_return type == Entity::Event;
    });
    EXPECT_TRUE(ovra::test::await(store.requestFullAccess(Entity::Event)).granted);
    EXPECT_FALSE(ovra::test::await(store.requestFullAccess(Entity::Reminder)).granted);
    EXPECT_TRUE(ovra::test::await(store.requestFullAccess(Entity::Event)).granted);
    EXPECT_EQ(asked, (QList<Entity>{Entity::Event, Entity::Reminder}));
    EXPECT_EQ(store.authorizationStatus(Entity::Event), Status::FullAccess);
    EXPECT_EQ(store.authorizationStatus(Entity::Reminder), Status::Denied);
    EXPECT_EQ(day(2026, 3, 10).size(), 1);

    // The answer outlives the store object.
    EventStore again(defaults, clock, {});
    EXPECT_EQ(again.authorizationStatus(Entity::Reminder), Status::Denied);
}

} // namespace

TEST_F(EventStoreTest, AFileIsParsedAgainOnlyWhenItChanged)
{
    const auto event = [](const char* uid) {
        return QStringLiteral("BEGIN:VEVENT\r\nUID:%1\r\nDTSTART;TZID=America/New_York:"
                              "20260310T090000\r\nEND:VEVENT\r\n")
            .arg(QString::fromLatin1(uid));
    };
    write(QStringLiteral("a.ics"), event("first"));
    ASSERT_EQ(day(2026, 3, 10).size(), 1);
    const QDateTime stamp = QFileInfo(workFile(QStringLiteral("a.ics"))).lastModified();

    // Same size and time as before: the parsed copy is kept, so the new text is not seen.
    write(QStringLiteral("a.ics"), event("other"));
    QFile same(workFile(QStringLiteral("a.ics")));
    ASSERT_TRUE(same.open(QIODevice::ReadWrite));
    ASSERT_TRUE(same.setFileTime(stamp, QFileDevice::FileModificationTime));
    same.close();
    EXPECT_EQ(day(2026, 3, 10).first().identifier, QStringLiteral("first"));

    // A changed time is a changed file.
    ASSERT_TRUE(same.open(QIODevice::ReadWrite));
    ASSERT_TRUE(same.setFileTime(stamp.addSecs(5), QFileDevice::FileModificationTime));
    same.close();
    EXPECT_EQ(day(2026, 3, 10).first().identifier, QStringLiteral("other"));
}

TEST_F(EventStoreTest, BackgroundQueriesParseWhileTheEventLoopTurns)
{
    constexpr int kFiles = 300;
    for (int i = 0; i < kFiles; ++i)
        write(QStringLiteral("item%1.ics").arg(i),
              QStringLiteral("BEGIN:VEVENT\r\nUID:e%1\r\nSUMMARY:Standup\r\n"
                             "DTSTART;TZID=America/New_York:20260101T090000\r\n"
                             "RRULE:FREQ=DAILY\r\nEND:VEVENT\r\n"
                             "BEGIN:VTODO\r\nUID:t%1\r\nEND:VTODO\r\n")
                  .arg(i));
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(0);

    const QList<LocalEvent> events =
        test::await(store.eventsInBackground(ny(2026, 3, 10), ny(2026, 3, 11)));
    EXPECT_GE(ticks, 10) << "the event loop stood still while the files were parsed";
    EXPECT_EQ(events.size(), kFiles);
    EXPECT_EQ(test::await(store.incompleteRemindersInBackground()).size(), kFiles);

    // Without consent nothing is read, in the background either.
    store.setAuthorizationStatus(Entity::Event, Status::Denied);
    EXPECT_TRUE(test::await(store.eventsInBackground(ny(2026, 3, 10), ny(2026, 3, 11))).isEmpty());
}
