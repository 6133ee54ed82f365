// Reminder notifications through a notification service on the session bus, as the desktop
// runs it: the category's buttons, each action on the stored reminders, a click on the
// notification itself, a done reminder that a late snooze must not bring back, and a reminder
// the desktop never showed, which the next launch shows.
#include "NotesFixture.h"

#include "FakeNotificationService.h"
#include "FreedesktopNotificationPresenter.h"
#include "LogCapture.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

const int kBusWait = int(kWaitLimit.count());

class ReminderNotificationsTest : public NotesFixture
{
protected:
    void SetUp() override
    {
        NotesFixture::SetUp();
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs a session bus (run under dbus-run-session)";
        service = std::make_unique<FakeNotificationService>(QStringList{"actions", "body"});
        ASSERT_TRUE(service->registered());
        presenter = std::make_unique<FreedesktopNotificationPresenter>(
            QDBusConnection::sessionBus(), service->serviceName());
        start(presenter.get());
        ASSERT_TRUE(authorize());
    }

    void TearDown() override
    {
        stop();
        NotesFixture::TearDown();
    }

    /// Lets the reminder's notification fire; its id on the bus.
    uint deliver(const QString& reminderId)
    {
        const auto before = service->calls().size();
        clock.setNow(*center->nextFireTime(reminderId));
        center->deliverDueRequests();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return presenter->shownIdentifiers().contains(reminderId); }, kBusWait));
        EXPECT_EQ(service->calls().size(), before + 1);
        return uint(100 + service->calls().size());
    }

    /// Picks `action` on the shown notification and waits until the store has answered.
    void pick(uint id, const QString& action, const std::function<bool()>& answered)
    {
        Q_EMIT service->ActionInvoked(id, action);
        EXPECT_TRUE(QTest::qWaitFor(answered, kBusWait)) << action.toStdString();
    }

    QString pendingId() const
    {
        const QList<Reminder> pending = store.pendingReminders();
        return pending.size() == 1 ? pending.first().id : QString();
    }

    std::unique_ptr<FakeNotificationService> service;
    std::unique_ptr<FreedesktopNotificationPresenter> presenter;
};

} // namespace

TEST_F(ReminderNotificationsTest, EachActionChangesTheStoredReminder)
{
    const ProcessNoteResult made =
        reminders()->processNote("remind me to call Bob in 1 hour", item());
    const QString first = made.reminder->id;
    uint shown = deliver(first);
    const auto& call = service->calls().last();
    EXPECT_EQ(call.summary, "Reminder");
    EXPECT_EQ(call.body, "Quarterly numbers\nYou asked me to remind you:\nCall Bob");
    EXPECT_EQ(call.actions,
              (QStringList{"default", "Open", "REMINDER_OPEN", "Open", "REMINDER_DONE", "Done",
                           "REMINDER_SNOOZE_1H", "Snooze 1h", "REMINDER_SNOOZE_TOMORROW",
                           "Tomorrow", "REMINDER_DISMISS", "Dismiss"}));

    // Snooze 1h at 11:20:30: a pending copy that fires at 12:20:30.
    pick(shown, "REMINDER_SNOOZE_1H",
         [&] { return !pendingId().isEmpty() && pendingId() != first; });
    const QString second = pendingId();
    EXPECT_EQ(store.reminder(first)->status, ReminderStatus::dismissed);
    EXPECT_EQ(store.reminder(second)->triggerTime, clock.now().addSecs(3600));
    EXPECT_EQ(center->nextFireTime(second), berlin(15, 12, 20, 30));
    EXPECT_EQ(store.notes(item().id()).first().reminderId, second) << "the note follows the copy";

    // Tomorrow, chosen at 23:50: 09:00 of the next calendar day.
    shown = deliver(second);
    clock.setNow(berlin(15, 23, 50));
    pick(shown, "REMINDER_SNOOZE_TOMORROW",
         [&] { return !pendingId().isEmpty() && pendingId() != second; });
    const QString third = pendingId();
    ASSERT_TRUE(store.reminder(third));
    EXPECT_EQ(store.reminder(third)->triggerTime, berlin(16, 9, 0));
    EXPECT_EQ(store.reminders().size(), 3);

    // Open only brings the app to the front; a click on the notification says which reminder.
    shown = deliver(third);
    QSignalSpy activations(center.get(), &UserNotificationCenter::activationRequested);
    QSignalSpy posted(&events, &NotificationCenter::posted);
    pick(shown, "REMINDER_OPEN", [&] { return activations.size() == 1; });
    pick(shown, "default", [&] { return posted.size() == 1; });
    EXPECT_EQ(posted.first().at(0).toString(), "reminderTapped");
    const QVariantMap info = posted.first().at(1).toMap();
    EXPECT_EQ(info.value("reminderId"), third);
    EXPECT_EQ(info.value("sourceSignalId"), item().id());
    EXPECT_EQ(info.value("sourceType"), "gmail");
    EXPECT_EQ(store.reminder(third)->status, ReminderStatus::pending);

    // Done, then a snooze from the same notification: the reminder stays done.
    pick(shown, "REMINDER_DONE",
         [&] { return store.reminder(third)->status == ReminderStatus::completed; });
    Q_EMIT service->ActionInvoked(shown, "REMINDER_SNOOZE_1H");
    Q_EMIT service->ActionInvoked(shown, "REMINDER_DISMISS");
    pick(shown, "REMINDER_OPEN", [&] { return activations.size() == 2; });
    EXPECT_TRUE(store.pendingReminders().isEmpty()) << "a done reminder is never revived";
    EXPECT_EQ(store.reminders().size(), 3);
}

TEST_F(ReminderNotificationsTest, DismissEndsTheReminder)
{
    const QString id = reminders()->processNote("ping me in 15 minutes", item()).reminder->id;
    const uint shown = deliver(id);
    pick(shown, "REMINDER_DISMISS",
         [&] { return store.reminder(id)->status == ReminderStatus::dismissed; });
    EXPECT_TRUE(center->pendingNotificationRequests().isEmpty());
}

// The desktop never showed the reminder: its notification service was gone when it fell due,
// refused the Notify, or the app ended before the answer came. It is not counted as shown: the
// next launch shows it, once, and the launch after that not again.
TEST_F(ReminderNotificationsTest, AReminderTheDesktopNeverShowedIsShownAtTheNextLaunch)
{
    enum class Failure
    {
        serviceGone,
        notifyRefused,
        appEndedFirst,
    };
    const struct
    {
        const char* name;
        Failure failure;
        const char* note;
        const char* summary;
    } cases[] = {
        {"service gone", Failure::serviceGone, "remind me to call Bob in 1 hour", "Call Bob"},
        {"Notify refused", Failure::notifyRefused, "remind me to call Ann in 1 hour", "Call Ann"},
        {"app ended before the answer", Failure::appEndedFirst, "remind me to call Eve in 1 hour",
         "Call Eve"},
    };
    const auto relaunch = [&] {
        stop();
        presenter = std::make_unique<FreedesktopNotificationPresenter>(
            QDBusConnection::sessionBus(), service->serviceName());
        store.reload();
        start(presenter.get());
        ASSERT_TRUE(authorize());
        reminders()->rescheduleAllPending();
        clock.advance(61);
        center->deliverDueRequests();
    };
    const auto shownWith = [&](const char* summary) {
        return std::count_if(service->calls().begin(), service->calls().end(),
                             [&](const auto& call) { return call.body.endsWith(summary); });
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = reminders()->processNote(c.note, item()).reminder->id;
        clock.setNow(*center->nextFireTime(id));
        LogCapture log;
        if (c.failure == Failure::serviceGone)
            service.reset();
        if (service)
            service->setRefusing(c.failure == Failure::notifyRefused);
        center->deliverDueRequests();
        if (c.failure == Failure::appEndedFirst) {
            stop();
            presenter.reset();
            // The desktop took it in all the same, answering nobody.
            ASSERT_TRUE(QTest::qWaitFor([&] { return shownWith(c.summary) == 1; }, kBusWait));
        } else {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return log.contains(QStringLiteral("Notify failed for ") + id); }, kBusWait));
        }
        EXPECT_FALSE(store.reminder(id)->shown) << "counted as shown";

        if (!service)
            service = std::make_unique<FakeNotificationService>(QStringList{"actions", "body"});
        service->setRefusing(false);
        const qsizetype before = shownWith(c.summary);
        relaunch();
        ASSERT_EQ(center->deliveredNotifications().size(), 1) << "not shown at the next launch";
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownWith(c.summary) == before + 1; }, kBusWait));
        const QString back = pendingId();
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.reminder(back)->shown; }, kBusWait))
            << "shown, yet not counted";

        relaunch();
        EXPECT_TRUE(center->deliveredNotifications().isEmpty()) << "shown again the launch after";
        notifications->handleAction(ReminderAction::done, back);
    }
}

// The launch pass runs when the permission is answered, which may come after a reminder fell due
// and was handed to the desktop: while the desktop's answer is on its way the reminder is not yet
// counted as shown, and the pass must not take it for one never shown and bring it back a minute
// later, shown twice in one run.
TEST_F(ReminderNotificationsTest, TheLaunchPassLeavesAReminderTheDesktopIsShowing)
{
    const QString id =
        reminders()->processNote("remind me to call Bob in 1 hour", item()).reminder->id;
    reminders()->userRemindersOpened();
    clock.setNow(*center->nextFireTime(id));
    center->deliverDueRequests();
    reminders()->permissionAnswered();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return presenter->shownIdentifiers().contains(id); }, kBusWait));
    EXPECT_EQ(pendingId().toStdString(), id.toStdString()) << "brought back as a copy";
    EXPECT_TRUE(store.reminder(id)->shown);
    EXPECT_TRUE(center->pendingNotificationRequests().isEmpty()) << "to be shown again";
    EXPECT_EQ(service->calls().size(), 1);
}
