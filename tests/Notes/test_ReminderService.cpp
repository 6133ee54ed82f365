// Notes written on an item through the reminder service: the three outcomes, the decision under
// the item's own key, notifications that are off, the rephrased summaries, and the launch pass
// over pending reminders.
#include "NotesFixture.h"

#include "LogCapture.h"

#include <QFile>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

class ReminderServiceTest : public NotesFixture
{
protected:
    /// A reminder stored without a notification, due at `at`.
    QString storeReminder(const QDateTime& at, ReminderStatus status = ReminderStatus::pending)
    {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        EXPECT_TRUE(store.addReminder(
            {id, item().id(), "Title", SignalSource::gmail, "n", "Call Bob", at, status, at}));
        return id;
    }
};

} // namespace

TEST_F(ReminderServiceTest, ReminderIsStoredLinkedRecordedAndScheduled)
{
    start();
    ASSERT_TRUE(authorize());
    const Signal it = item();
    const ProcessNoteResult r = reminders()->processNote("remind me to call Bob in 1 hour", it);
    ASSERT_TRUE(r.reminder);
    EXPECT_TRUE(r.notificationScheduled);
    EXPECT_EQ(r.reminder->intentSummary, "Call Bob");
    EXPECT_EQ(r.reminder->triggerTime, clock.now().addSecs(3600));
    EXPECT_EQ(r.reminder->sourceSignalId, it.id());

    const QList<SignalNote> filed = store.notes(it.id());
    ASSERT_EQ(filed.size(), 1);
    EXPECT_EQ(filed.first().reminderId, r.reminder->id);

    const std::optional<Decision> decision = ledger.decision(it.key);
    ASSERT_TRUE(decision);
    EXPECT_EQ(decision->type, DecisionType::reminded);
    EXPECT_EQ(decision->reminderId, r.reminder->id);
    EXPECT_EQ(decision->key.accountId, it.key.accountId) << "never the legacy 'default' account";

    ASSERT_EQ(center->pendingNotificationRequests().size(), 1);
    const UserNotificationRequest request = center->pendingNotificationRequests().first();
    EXPECT_EQ(request.identifier, r.reminder->id);
    EXPECT_EQ(request.content.body, "You asked me to remind you:\nCall Bob");
    EXPECT_EQ(request.content.subtitle, it.title);
    EXPECT_EQ(request.content.userInfo.value("sourceSignalId"), it.id());
    EXPECT_EQ(center->nextFireTime(request.identifier), berlin(15, 11, 20, 30))
        << "the instant, seconds included";
}

TEST_F(ReminderServiceTest, PlainNoteAndQuestionLeaveTheLedgerAlone)
{
    start();
    ASSERT_TRUE(authorize());
    const ProcessNoteResult plain = reminders()->processNote("  numbers look fine ", item());
    EXPECT_FALSE(plain.reminder || plain.needsClarification);
    EXPECT_EQ(plain.note.text, "  numbers look fine ");

    const ProcessNoteResult question = reminders()->processNote("remind me", item());
    EXPECT_TRUE(question.needsClarification);
    EXPECT_EQ(question.clarificationPrompt, "When should I remind you?");
    EXPECT_EQ(store.notes(item().id()).size(), 2);
    EXPECT_FALSE(ledger.decision(item().key));
    EXPECT_TRUE(center->pendingNotificationRequests().isEmpty());

    // The time picked afterwards gives the stored note its reminder, the parser's summary as is.
    const ProcessNoteResult quick =
        reminders()->addReminder(question.note.id, item(), "Check this", clock.now().addSecs(3600));
    ASSERT_TRUE(quick.reminder);
    EXPECT_EQ(quick.reminder->intentSummary, "Check this");
    EXPECT_EQ(quick.note.id, question.note.id);
    EXPECT_EQ(quick.note.reminderId, quick.reminder->id);
    EXPECT_EQ(ledger.decision(item().key)->type, DecisionType::reminded);
}

TEST_F(ReminderServiceTest, WithoutNotificationsTheReminderIsKeptButNotScheduled)
{
    recorder.setUnavailable(QStringLiteral("no notification service"));
    start();
    EXPECT_FALSE(authorize());
    LogCapture log;
    const ProcessNoteResult r = reminders()->processNote("remind me to call Bob in 1 hour", item());
    ASSERT_TRUE(r.reminder);
    EXPECT_FALSE(r.notificationScheduled);
    EXPECT_TRUE(log.contains("[ReminderNotificationService] Not authorized to send notifications"));
    EXPECT_TRUE(log.contains("Warning: Reminder created but notification not scheduled"));
    EXPECT_EQ(store.pendingReminders().size(), 1);
}

TEST(ReminderServiceSummary, GenericSummariesBecomeALabelAndTheTitle)
{
    const QString title = QStringLiteral("Budget");
    const QString sixty = QString(60, QLatin1Char('t'));
    const struct
    {
        QString summary, title, expected;
    } cases[] = {
        {"review this.", title, "Review: Budget"},
        {"to follow up", title, "Follow up on: Budget"},
        {"this", title, "Check: Budget"},
        {"", title, "Check: Budget"},
        {"call  Bob", title, "call  Bob"},
        {"abc", title, "Check: Budget"},
        {"cancel", sixty, "Cancel: " + sixty.left(47) + "..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReminderService::makeIntentSummary(c.summary, c.title), c.expected)
            << c.summary.toStdString();
}

// The centre delivers a request that fell due while the app was closed by itself; the launch
// pass must not add a copy of it a minute later.
TEST_F(ReminderServiceTest, PastDueReminderFiresOnceAtStart)
{
    start();
    ASSERT_TRUE(authorize());
    const ProcessNoteResult due =
        reminders()->processNote("remind me to call Bob in 1 hour", item());
    store.addReminder({"never-scheduled", item().id(), "Title", SignalSource::slack, "n",
                       "Ping Ann", clock.now().addSecs(-3600), ReminderStatus::pending,
                       clock.now()});
    const ProcessNoteResult later = reminders()->processNote("remind me tomorrow", item());
    stop();

    clock.advance(2 * 3600); // the app was closed past the first reminder's time
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.presented().isEmpty(); }, 5000))
        << "the centre's own late delivery";
    ASSERT_TRUE(authorize());
    reminders()->rescheduleAllPending();
    clock.advance(61);
    center->deliverDueRequests();

    QStringList delivered;
    for (const auto& p : recorder.presented())
        delivered.append(p.content.body);
    EXPECT_EQ(delivered.count("You asked me to remind you:\nCall Bob"), 1)
        << delivered.join('|').toStdString();
    EXPECT_EQ(delivered.count("You asked me to remind you:\nPing Ann"), 1)
        << "a past reminder without a request comes back a minute after launch";
    EXPECT_EQ(store.reminder(due.reminder->id)->status, ReminderStatus::pending);
    EXPECT_EQ(center->nextFireTime(later.reminder->id),
              QDateTime(QDate(2026, 12, 16), QTime(9, 0), QTimeZone("Europe/Berlin")));
}

// A user's reminders come back at sign-in, set aside past one's time: the centre delivers that
// request late by itself, and the pass that waits for the permission, answered after that
// delivery, must not add a copy of it a minute later.
TEST_F(ReminderServiceTest, ARequestBroughtBackDueFiresOnceWhenThePassWaitsForThePermission)
{
    start();
    ASSERT_TRUE(authorize());
    const ProcessNoteResult due =
        reminders()->processNote("remind me to call Bob in 1 hour", item());
    ASSERT_TRUE(due.notificationScheduled);
    const QString aside = path("aside.json");
    center->setAside(ReminderNotificationService::kCategoryIdentifier, aside);
    stop();

    clock.advance(2 * 3600); // the next launch, past the reminder's time
    start();
    center->bringBack(aside);
    reminders()->userRemindersOpened();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.presented().isEmpty(); }, 5000))
        << "the centre's own late delivery";
    ASSERT_TRUE(authorize());
    reminders()->permissionAnswered();
    clock.advance(61);
    center->deliverDueRequests();

    QStringList delivered;
    for (const auto& p : recorder.presented())
        delivered.append(p.content.body);
    EXPECT_EQ(delivered, QStringList{"You asked me to remind you:\nCall Bob"})
        << delivered.join('|').toStdString();
    EXPECT_EQ(store.reminder(due.reminder->id)->status, ReminderStatus::pending);
    EXPECT_EQ(store.pendingReminders().size(), 1);
}

// The launch pass waits for both the permission and the user's reminders, and runs once for each
// opening of them; a closing drops a pass still waiting.
TEST_F(ReminderServiceTest, TheLaunchPassRunsOnceBothThePermissionAndTheRemindersAreThere)
{
    start();
    const QString overdue = storeReminder(clock.now().addSecs(-3600));
    ASSERT_TRUE(authorize());
    reminders()->permissionAnswered();
    EXPECT_EQ(store.reminder(overdue)->status, ReminderStatus::pending) << "no reminders open yet";

    reminders()->userRemindersOpened();
    EXPECT_EQ(store.reminder(overdue)->status, ReminderStatus::dismissed);
    const QList<Reminder> pending = store.pendingReminders();
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending.first().triggerTime, clock.now().addSecs(60));
    EXPECT_EQ(center->nextFireTime(pending.first().id), clock.now().addSecs(60));

    // The next launch: the reminders open first, are closed again, then opened with the
    // permission waiting.
    stop();
    start();
    const QString later = storeReminder(clock.now().addSecs(-60));
    reminders()->userRemindersOpened();
    reminders()->userRemindersClosed();
    ASSERT_TRUE(authorize());
    reminders()->permissionAnswered();
    EXPECT_EQ(store.reminder(later)->status, ReminderStatus::pending) << "closed before the pass";
    reminders()->userRemindersOpened();
    EXPECT_EQ(store.reminder(later)->status, ReminderStatus::dismissed);
}

// A one-time reminder fires at its own instant, seconds included, on both sides of both clock
// changes of two zones; in the hour that repeats in autumn a wall-clock time names two instants.
TEST_F(ReminderServiceTest, ReminderFiresAtItsInstantAcrossClockChanges)
{
    start();
    ASSERT_TRUE(authorize());
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone newYork("America/New_York");
    const auto utc = [](int month, int day, int hour, int minute) {
        return QDateTime(QDate(2026, month, day), QTime(hour, minute, 30), Qt::UTC);
    };
    const struct
    {
        const char* name;
        QTimeZone zone;
        QDateTime now;
        // Snooze an hour, or a note that asks for half an hour.
        bool snooze;
    } cases[] = {
        {"Berlin spring, 01:30:30 over the gap", berlin, utc(3, 29, 0, 30), true},
        {"Berlin spring, 03:05:30 after it", berlin, utc(3, 29, 1, 5), false},
        {"Berlin autumn, 02:30:30 summer time into the repeat", berlin, utc(10, 25, 0, 30), true},
        {"Berlin autumn, 02:10:30 standard time in the repeat", berlin, utc(10, 25, 1, 10), false},
        {"New York spring, 01:30:30 over the gap", newYork, utc(3, 8, 6, 30), true},
        {"New York spring, 03:05:30 after it", newYork, utc(3, 8, 7, 5), false},
        {"New York autumn, 01:30:30 summer time into the repeat", newYork, utc(11, 1, 5, 30), true},
        {"New York autumn, 01:10:30 standard time in the repeat", newYork, utc(11, 1, 6, 10),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock.setTimeZone(c.zone);
        clock.setNow(c.now);
        QString id;
        if (c.snooze) {
            notifications->handleAction(ReminderAction::snooze1h, storeReminder(c.now));
            id = store.reminders().last().id;
        } else {
            id = reminders()
                     ->processNote("remind me to call Bob in 30 minutes", item())
                     .reminder->id;
        }
        const QDateTime expected = c.now.addSecs(c.snooze ? 3600 : 1800);
        EXPECT_EQ(store.reminder(id)->triggerTime, expected);
        EXPECT_EQ(center->nextFireTime(id), expected);
        const qsizetype shown = recorder.presented().size();
        clock.setNow(expected.addSecs(-1));
        center->deliverDueRequests();
        EXPECT_EQ(recorder.presented().size(), shown) << "not a second early";
        clock.setNow(expected);
        center->deliverDueRequests();
        EXPECT_EQ(recorder.presented().size(), shown + 1);
    }
}

// Older versions kept a reminder's request as its wall-clock minute; the launch pass puts the
// instant in its place.
TEST_F(ReminderServiceTest, ARequestKeptAsAWallClockMinuteIsReplacedAtLaunch)
{
    start();
    ASSERT_TRUE(authorize());
    const QString id =
        reminders()->processNote("remind me to call Bob in 1 hour", item()).reminder->id;
    UserNotificationRequest kept = center->pendingNotificationRequests().first();
    kept.trigger = UserNotificationTrigger::calendar({2026, 12, 15, 11, 20, std::nullopt}, false);
    center->add(kept);
    stop();
    start();
    ASSERT_EQ(center->nextFireTime(id), berlin(15, 11, 20)) << "the old form still reads";
    ASSERT_TRUE(authorize());
    reminders()->rescheduleAllPending();
    EXPECT_EQ(center->nextFireTime(id), berlin(15, 11, 20, 30));
    EXPECT_EQ(center->pendingNotificationRequests().size(), 1);
}

// A reminder whose notification was shown stays as it is at later launches, clicked, closed or
// left alone, until the user acts on it; one that fell due while the app was closed and was
// never shown comes back once, a minute after launch.
TEST_F(ReminderServiceTest, AShownReminderIsNotShownAgainAtLaterLaunches)
{
    start();
    ASSERT_TRUE(authorize());
    const QString shown =
        reminders()->processNote("remind me to call Bob in 1 hour", item()).reminder->id;
    // Made while notifications were off: it has no request.
    store.addReminder({"never-shown", item().id(), "Title", SignalSource::slack, "n", "Ping Ann",
                       clock.now().addSecs(2 * 3600), ReminderStatus::pending, clock.now()});
    clock.advance(3601);
    center->deliverDueRequests();
    ASSERT_EQ(recorder.presented().size(), 1);
    ASSERT_TRUE(recorder.respond(shown, UserNotificationResponse::defaultActionIdentifier));
    stop();

    for (int launch = 1; launch <= 3; ++launch) {
        clock.advance(3600);
        // What the store kept, as a new process reads it.
        store.reload();
        start();
        ASSERT_TRUE(authorize());
        reminders()->rescheduleAllPending();
        clock.advance(61);
        center->deliverDueRequests();
        stop();
    }

    QStringList delivered;
    for (const auto& p : recorder.presented())
        delivered.append(p.content.body);
    // The shown one once, the other once, at the first launch after its time.
    EXPECT_EQ(delivered.join(" | ").toStdString(),
              "You asked me to remind you:\nCall Bob | You asked me to remind you:\nPing Ann");
    EXPECT_EQ(store.reminder(shown)->status, ReminderStatus::pending);
    EXPECT_EQ(store.pendingReminders().size(), 2);
}

// The snoozed copy of a shown reminder has not been shown itself: when the centre no longer holds
// its request (its file was lost), the first launch after its time brings it back.
TEST_F(ReminderServiceTest, ASnoozedCopyOfAShownReminderComesBackWithoutItsRequest)
{
    start();
    ASSERT_TRUE(authorize());
    const QString first =
        reminders()->processNote("remind me to call Bob in 1 hour", item()).reminder->id;
    clock.advance(3600);
    center->deliverDueRequests();
    ASSERT_TRUE(store.reminder(first)->shown);
    notifications->handleAction(ReminderAction::snooze1h, first);
    stop();
    ASSERT_TRUE(QFile::remove(path("notifications.json")));

    clock.advance(2 * 3600);
    store.reload();
    start();
    ASSERT_TRUE(authorize());
    reminders()->rescheduleAllPending();
    clock.advance(61);
    center->deliverDueRequests();
    ASSERT_EQ(recorder.presented().size(), 2) << "the copy never came back";
    EXPECT_EQ(recorder.presented().last().content.body, "You asked me to remind you:\nCall Bob");
}

TEST_F(ReminderServiceTest, ASnoozeNeverBringsBackADoneOrDismissedReminder)
{
    start();
    ASSERT_TRUE(authorize());
    for (const ReminderStatus status : {ReminderStatus::completed, ReminderStatus::dismissed}) {
        for (const ReminderAction snooze :
             {ReminderAction::snooze1h, ReminderAction::snoozeTomorrow}) {
            const QString id = storeReminder(clock.now().addSecs(-60), status);
            notifications->handleAction(snooze, id);
            EXPECT_EQ(store.reminder(id)->status, status) << rawValue(status).toStdString();
        }
    }
    EXPECT_TRUE(store.pendingReminders().isEmpty());
    EXPECT_EQ(store.reminders().size(), 4);
    EXPECT_TRUE(center->pendingNotificationRequests().isEmpty());
}

// A store that cannot be written keeps nothing of a note or its reminder, and the snooze of a
// reminder whose copy cannot be stored leaves it pending with its notification.
TEST_F(ReminderServiceTest, NothingIsKeptOrScheduledWhenTheStoreCannotBeWritten)
{
    start();
    ASSERT_TRUE(authorize());
    const QString due =
        reminders()->processNote("remind me to call Ann in 1 hour", item()).reminder->id;
    refuseWrites();
    for (const char* text : {"numbers look fine", "remind me", "remind me to call Bob in 1 hour"}) {
        const ProcessNoteResult r = reminders()->processNote(text, item());
        EXPECT_FALSE(r.saved) << text;
        EXPECT_FALSE(r.reminder) << text;
    }
    notifications->handleAction(ReminderAction::snooze1h, due);
    EXPECT_EQ(store.notes(item().id()).size(), 1);
    ASSERT_EQ(store.reminders().size(), 1);
    EXPECT_EQ(store.reminder(due)->status, ReminderStatus::pending);
    EXPECT_EQ(center->nextFireTime(due), berlin(15, 11, 20, 30));
    EXPECT_EQ(center->pendingNotificationRequests().size(), 1);
    EXPECT_EQ(ledger.decision(item().key)->reminderId, due);
}
