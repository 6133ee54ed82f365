// Reminders shown on the desktop leave it when their user signs out, also those an earlier run
// of the app showed: over the application's object graph, a real ovra-server and a notification
// service on the session bus.
#include "AppContextTest.h"
#include "Await.h"
#include "FakeNotificationService.h"
#include "FreedesktopNotificationPresenter.h"
#include "SupabaseAuth.h"
#include "SupabaseClient.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

const QString kReminderPassword = QStringLiteral("secret-pass");
const QString kReminderEmail = QStringLiteral("ann@example.com");

class ShownRemindersTest : public AppContextTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desktop.registered());
        newPresenter();
        AppContextTest::SetUp();
        server.signUp(kReminderEmail, kReminderPassword);
    }

    /// The next launch: a new graph over a presenter that knows nothing of the last run's.
    void relaunch()
    {
        context.reset();
        newPresenter();
        startContext(server.baseUrl());
    }
    void newPresenter()
    {
        presenter = std::make_unique<FreedesktopNotificationPresenter>(
            QDBusConnection::sessionBus(), desktop.serviceName());
        presenterSeam = presenter.get();
    }

    bool signIn() { return signInAs(kReminderEmail, kReminderPassword); }
    bool signOut() { return signOutThroughTheClient(); }

    /// A reminder due in two seconds, once the desktop shows it.
    bool showReminder(const QString& itemId)
    {
        if (!await(context->reminderNotifications.requestAuthorization()))
            return false;
        Signal s;
        s.key = {SignalSource::gmail, QStringLiteral("acct"), itemId, std::nullopt};
        s.source = SignalSource::gmail;
        s.sourceId = itemId;
        s.title = QStringLiteral("Offsite");
        s.timestamp = context->clock.now();
        ReminderService& reminders = context->reminderService;
        const ProcessNoteResult note = reminders.processNote(QStringLiteral("offsite"), s);
        const ProcessNoteResult reminded =
            reminders.addReminder(note.note.id, s, QStringLiteral("Call about the offsite"),
                                  context->clock.now().addSecs(2));
        if (!reminded.notificationScheduled)
            return false;
        return QTest::qWaitFor(
            [&] { return presenter->shownIdentifiers().contains(reminded.reminder->id); }, 10000);
    }

    /// Returns once the desktop has taken in every message the app sent it before: one
    /// connection's messages arrive in order.
    bool roundTrip()
    {
        const QDBusPendingCall call =
            QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
                desktop.serviceName(), QStringLiteral("/org/freedesktop/Notifications"),
                QStringLiteral("org.freedesktop.Notifications"),
                QStringLiteral("GetCapabilities")));
        return QTest::qWaitFor([&] { return call.isFinished(); }, 10000) && !call.isError();
    }

    FakeNotificationService desktop{{QStringLiteral("body"), QStringLiteral("actions")}};
    std::unique_ptr<FreedesktopNotificationPresenter> presenter;
};

// Notify answers the n-th call with id 100 + n: the first run's reminder is 101, the second's 102.
TEST_F(ShownRemindersTest, RemindersShownInAnEarlierRunLeaveTheDesktopAtSignOut)
{
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(showReminder(QStringLiteral("first-run")));

    relaunch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return context->supabase.isAuthenticated(); }, 10000));
    ASSERT_TRUE(showReminder(QStringLiteral("second-run")));
    ASSERT_TRUE(signOut());
    ASSERT_TRUE(roundTrip());
    // Each closed once: this run's by its id, not again by its identifier.
    EXPECT_EQ(desktop.closed(), (QList<uint>{101, 102}));

    // Closed ids are forgotten: the next session's end closes nothing more.
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(signOut());
    ASSERT_TRUE(roundTrip());
    EXPECT_EQ(desktop.closed(), (QList<uint>{101, 102}));
}

} // namespace
