// Reminders shown on the desktop leave it when their user signs out, also those an earlier run
// of the app showed, and nothing else does: over the application's object graph, a real
// ovra-server and a notification service on the session bus.
#include "AppContextTest.h"
#include "Await.h"
#include "FakeNotificationService.h"
#include "FreedesktopNotificationPresenter.h"
#include "SupabaseAuth.h"
#include "SupabaseClient.h"
#include "SupabaseKeychainStorage.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>
#include <algorithm>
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
        ASSERT_TRUE(desktop->registered());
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
    void newPresenter(const QDBusConnection& bus = QDBusConnection::sessionBus())
    {
        presenter = std::make_unique<FreedesktopNotificationPresenter>(bus, kDesktopName);
        presenterSeam = presenter.get();
    }
    /// The desktop's service starts afresh under its name (a new login, a restart), numbering
    /// its notifications from the start again.
    void restartDesktop()
    {
        desktop.reset();
        desktop = std::make_unique<FakeNotificationService>(kCapabilities, kDesktopName);
        ASSERT_TRUE(desktop->registered());
    }

    bool signIn() { return signInAs(kReminderEmail, kReminderPassword); }
    bool signOut() { return signOutThroughTheClient(); }

    /// A reminder due in two seconds, once the desktop shows it; its id, empty when it failed.
    QString showReminder(const QString& itemId)
    {
        if (!await(context->reminderNotifications.requestAuthorization()))
            return {};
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
            return {};
        const QString id = reminded.reminder->id;
        return QTest::qWaitFor([&] { return presenter->shownIdentifiers().contains(id); }, 10000)
                   ? id
                   : QString();
    }

    /// Returns once the desktop has taken in every message the app sent it before: one
    /// connection's messages arrive in order.
    bool roundTrip() { return callDesktop(QStringLiteral("GetCapabilities")).has_value(); }
    /// Another program's notification, shown by the desktop under the id it answers.
    std::optional<uint> showOtherProgramsNotification()
    {
        const auto reply =
            callDesktop(QStringLiteral("Notify"),
                        {QStringLiteral("Mail"), 0u, QString(), QStringLiteral("New mail"),
                         QString(), QStringList(), QVariantMap(), -1});
        return reply ? std::optional<uint>(reply->value(0).toUInt()) : std::nullopt;
    }
    std::optional<QVariantList> callDesktop(const QString& method, const QVariantList& args = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            kDesktopName, QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), method);
        message.setArguments(args);
        const QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(message);
        if (!QTest::qWaitFor([&] { return call.isFinished(); }, 10000) || call.isError())
            return std::nullopt;
        return call.reply().arguments();
    }

    const QString kDesktopName = QStringLiteral("org.ovra.test.Notifications.x") +
                                 QUuid::createUuid().toString(QUuid::Id128);
    const QStringList kCapabilities{QStringLiteral("body"), QStringLiteral("actions")};
    std::unique_ptr<FakeNotificationService> desktop =
        std::make_unique<FakeNotificationService>(kCapabilities, kDesktopName);
    std::unique_ptr<FreedesktopNotificationPresenter> presenter;
};

// Notify answers the n-th call with id 100 + n: the first run's reminder is 101, which the second
// run's start takes over in place (call 102), and the second run's own reminder is 103.
TEST_F(ShownRemindersTest, RemindersShownInAnEarlierRunLeaveTheDesktopAtSignOut)
{
    ASSERT_TRUE(signIn());
    ASSERT_FALSE(showReminder(QStringLiteral("first-run")).isEmpty());

    relaunch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return context->supabase.isAuthenticated(); }, 10000));
    ASSERT_FALSE(showReminder(QStringLiteral("second-run")).isEmpty());
    ASSERT_TRUE(signOut());
    ASSERT_TRUE(roundTrip());
    // Each closed once: this run's by its id, not again by its identifier.
    EXPECT_EQ(desktop->closed(), (QList<uint>{101, 103}));

    // Closed ids are forgotten: the next session shows both reminders again (104, 105), and its
    // end closes those, not the closed ones a second time.
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter->shownIdentifiers().size() == 2; }, 10000));
    ASSERT_TRUE(signOut());
    ASSERT_TRUE(roundTrip());
    EXPECT_EQ(desktop->closed(), (QList<uint>{101, 103, 104, 105}));
}

// The user picks Done on a reminder's notification that an earlier run showed, on a desktop that
// tells an action only to the program whose Notify showed the notification (each run of the app
// is a connection of its own). The reminder is completed, and its notification was not shown a
// second time: this run's Notify replaced it in place, without a sound.
TEST_F(ShownRemindersTest, ADoneFromAnEarlierRunsNotificationCompletesItsReminder)
{
    desktop->setSignalsToSender(true);
    const auto runOnItsOwnConnection = [&](const QString& run) {
        context.reset();
        presenter.reset();
        newPresenter(QDBusConnection::connectToBus(QDBusConnection::SessionBus, run));
    };
    const auto endRun = [&](const QString& run) {
        context.reset();
        presenter.reset();
        QDBusConnection::disconnectFromBus(run);
    };
    const auto disconnect = qScopeGuard([&] {
        context.reset();
        presenter.reset();
        for (const char* run : {"earlier run", "later run"})
            QDBusConnection::disconnectFromBus(QString::fromLatin1(run));
    });
    runOnItsOwnConnection(QStringLiteral("earlier run"));
    startContext(server.baseUrl());
    ASSERT_TRUE(signIn());
    const QString id = showReminder(QStringLiteral("earlier-run"));
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(context->reminderStore.reminder(id)->shown);
    endRun(QStringLiteral("earlier run"));

    runOnItsOwnConnection(QStringLiteral("later run"));
    startContext(server.baseUrl());
    ASSERT_TRUE(QTest::qWaitFor([&] { return context->supabase.isAuthenticated(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->calls().size() == 2; }, 10000))
        << "the earlier run's notification was not taken over";
    const FakeNotificationService::Call& again = desktop->calls().last();
    EXPECT_EQ(again.replacesId, 101u) << "shown a second time";
    EXPECT_EQ(again.sender, QDBusConnection(QStringLiteral("later run")).baseService());
    EXPECT_EQ(again.hints.value(QStringLiteral("suppress-sound")), true);
    EXPECT_EQ(again.body, desktop->calls().first().body);
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter->shownIdentifiers().contains(id); }, 10000));

    desktop->invokeAction(101, QStringLiteral("REMINDER_DONE"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return context->reminderStore.reminder(id)->status == ReminderStatus::completed; },
        10000))
        << "the Done did nothing";

    // Done, its notification has no business on the desktop at a later start.
    endRun(QStringLiteral("later run"));
    newPresenter();
    startContext(server.baseUrl());
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->closed() == QList<uint>{101}; }, 10000));
    EXPECT_EQ(desktop->calls().size(), 2);
}

// The last version kept each shown reminder's desktop id without its reminder: a later start
// cannot take such a notification over, and the sign-out still takes it off the desktop by its id.
TEST_F(ShownRemindersTest, ANotificationTheLastVersionShowedLeavesTheDesktopAtSignOut)
{
    const QString key = QStringLiteral("ovra_shown_reminder_notifications");
    ASSERT_TRUE(signIn());
    ASSERT_FALSE(showReminder(QStringLiteral("last-version")).isEmpty());
    QJsonArray entries =
        QJsonDocument::fromJson(context->userDefaults.data(key).value_or(QByteArray())).array();
    ASSERT_EQ(entries.size(), 1);
    QJsonObject entry = entries.first().toObject();
    ASSERT_FALSE(entry.take(QStringLiteral("reminder")).toString().isEmpty());
    context->userDefaults.setData(key, QJsonDocument(QJsonArray{entry}).toJson());

    relaunch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return context->supabase.isAuthenticated(); }, 10000));
    ASSERT_TRUE(roundTrip());
    EXPECT_EQ(desktop->calls().size(), 1) << "taken over without its reminder";
    ASSERT_TRUE(signOut());
    ASSERT_TRUE(roundTrip());
    EXPECT_EQ(desktop->closed(), QList<uint>{101});
}

// The app ended with the user signed in, and the next start finds no session of theirs (the
// stored one was lost): the wipe it finishes takes their reminders off the desktop too, before
// anyone else signs in, and their next sign-in shows them again, once.
TEST_F(ShownRemindersTest, RemindersOfASessionThatEndedUncleanlyLeaveTheDesktopWithItsWipe)
{
    ASSERT_TRUE(signIn());
    const QString id = showReminder(QStringLiteral("before-the-end"));
    ASSERT_FALSE(id.isEmpty());
    context.reset();
    keychain.remove(SupabaseKeychainStorage::kService, SupabaseAuth::kStorageKey);

    newPresenter();
    startContext(server.baseUrl());
    EXPECT_TRUE(QTest::qWaitFor([&] { return desktop->closed() == QList<uint>{101}; }, 10000))
        << "closed: " << desktop->closed().size();
    EXPECT_FALSE(context->supabase.isAuthenticated());

    ASSERT_TRUE(signIn());
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter->shownIdentifiers().contains(id); }, 10000))
        << "not shown again";
    ASSERT_TRUE(roundTrip());
    ASSERT_EQ(desktop->calls().size(), 2);
    EXPECT_EQ(desktop->calls().last().replacesId, 0u);
}

// A reminder the desktop closed (the user, say) is forgotten: a sign-out closes nothing
// under its id, which the desktop may have given to another notification since. Closed by the
// user, it is left as one they dismissed: pending, and not shown again, neither at the next
// start nor at the next sign-in.
TEST_F(ShownRemindersTest, AReminderClosedOnTheDesktopIsNotClosedAgainAtSignOut)
{
    ASSERT_TRUE(signIn());
    const QString id = showReminder(QStringLiteral("closed-by-the-user"));
    ASSERT_FALSE(id.isEmpty());
    Q_EMIT desktop->NotificationClosed(101, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter->shownIdentifiers().isEmpty(); }, 10000));

    relaunch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return context->supabase.isAuthenticated(); }, 10000));
    ASSERT_TRUE(roundTrip());
    ASSERT_TRUE(signOut());
    ASSERT_TRUE(roundTrip());
    EXPECT_EQ(desktop->closed(), QList<uint>{});

    ASSERT_TRUE(signIn());
    ASSERT_TRUE(roundTrip());
    EXPECT_EQ(desktop->calls().size(), 1) << "shown again after the user closed it";
    EXPECT_EQ(context->reminderStore.reminder(id)->status, ReminderStatus::pending);
}

// Why the desktop closed a reminder's notification decides whether it comes back: one that
// expired (a desktop that times notifications out all the same) is shown again, once, at the
// next start, as the reminder can be acted on only from it; one the user dismissed is left
// dismissed, and so is one closed for a reason the desktop does not name.
TEST_F(ShownRemindersTest, AReminderWhoseNotificationExpiredIsShownAgainAtTheNextStart)
{
    struct Case
    {
        uint reason;
        bool shownAgain;
    };
    const Case cases[] = {{1, true}, {2, false}, {4, false}};
    ASSERT_TRUE(signIn());
    QHash<QString, Case> byReminder;
    for (const Case& c : cases) {
        const QString id = showReminder(QStringLiteral("closed-for-%1").arg(c.reason));
        ASSERT_FALSE(id.isEmpty());
        byReminder.insert(id, c);
        Q_EMIT desktop->NotificationClosed(uint(100 + desktop->calls().size()), c.reason);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return presenter->shownIdentifiers().isEmpty(); }, 10000));
    }
    const qsizetype shownBefore = desktop->calls().size();

    relaunch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return context->supabase.isAuthenticated(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter->shownIdentifiers().isEmpty(); }, 10000))
        << "the expired one was not shown again";
    ASSERT_TRUE(roundTrip());
    for (const auto& [id, c] : byReminder.asKeyValueRange()) {
        EXPECT_EQ(presenter->shownIdentifiers().contains(id), c.shownAgain)
            << "reason " << c.reason;
        EXPECT_EQ(context->reminderStore.reminder(id)->status, ReminderStatus::pending);
    }
    ASSERT_EQ(desktop->calls().size(), shownBefore + 1);
    const uint again = uint(100 + desktop->calls().size());
    EXPECT_EQ(desktop->calls().last().replacesId, 0u);
    EXPECT_EQ(desktop->calls().last().hints.value(QStringLiteral("suppress-sound")), true);

    // Once: the start after takes it over in place.
    relaunch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->calls().size() == shownBefore + 2; }, 10000));
    EXPECT_EQ(desktop->calls().last().replacesId, again) << "shown anew a second time";
    ASSERT_TRUE(roundTrip());
    EXPECT_EQ(desktop->calls().size(), shownBefore + 2);
}

// The desktop's service started afresh since the reminder was shown and gave its id to another
// program's notification: a sign-out leaves that one alone, and closes only the reminder's
// notification the start showed again at the new service (102).
TEST_F(ShownRemindersTest, ASignOutClosesNothingOfADesktopServiceStartedSinceTheReminder)
{
    ASSERT_TRUE(signIn());
    ASSERT_FALSE(showReminder(QStringLiteral("before-the-restart")).isEmpty());
    context.reset();
    presenter.reset();
    restartDesktop();
    ASSERT_EQ(showOtherProgramsNotification(), 101u);

    newPresenter();
    startContext(server.baseUrl());
    ASSERT_TRUE(QTest::qWaitFor([&] { return context->supabase.isAuthenticated(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter->shownIdentifiers().isEmpty(); }, 10000));
    ASSERT_TRUE(signOut());
    ASSERT_TRUE(roundTrip());
    EXPECT_EQ(desktop->closed(), QList<uint>{102});
}

// The desktop's service started afresh (a new login, a restart) while the app was closed, and
// its notifications went with it: the next start shows the reminder again at the new service,
// silently, and the start after takes that one over in place instead of showing it a third time.
// Its Done then completes the reminder.
TEST_F(ShownRemindersTest, AReminderWhoseDesktopServiceStartedAfreshIsShownAgainOnce)
{
    ASSERT_TRUE(signIn());
    const QString id = showReminder(QStringLiteral("before-the-restart"));
    ASSERT_FALSE(id.isEmpty());
    const QString body = desktop->calls().first().body;
    context.reset();
    presenter.reset();
    restartDesktop();

    newPresenter();
    startContext(server.baseUrl());
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->calls().size() == 1; }, 10000))
        << "not shown again";
    EXPECT_EQ(desktop->calls().first().replacesId, 0u);
    EXPECT_EQ(desktop->calls().first().hints.value(QStringLiteral("suppress-sound")), true);
    EXPECT_EQ(desktop->calls().first().body, body);
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter->shownIdentifiers().contains(id); }, 10000));

    relaunch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->calls().size() == 2; }, 10000));
    EXPECT_EQ(desktop->calls().last().replacesId, 101u) << "shown again at a later start";
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter->shownIdentifiers().contains(id); }, 10000));
    desktop->invokeAction(101, QStringLiteral("REMINDER_DONE"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return context->reminderStore.reminder(id)->status == ReminderStatus::completed; },
        10000));
    ASSERT_TRUE(roundTrip());
    EXPECT_EQ(desktop->calls().size(), 2);
}

// The desktop's service started afresh while the app ran, and the next reminder showed at the new
// one: the earlier reminder, whose notification went with the old service, is shown again at the
// next start, and the later one is taken over in place.
TEST_F(ShownRemindersTest, AReminderShownBeforeTheDesktopServiceRestartedComesBackAtTheNextStart)
{
    ASSERT_TRUE(signIn());
    const QString before = showReminder(QStringLiteral("before-the-restart"));
    ASSERT_FALSE(before.isEmpty());
    restartDesktop();
    const QString after = showReminder(QStringLiteral("after-the-restart"));
    ASSERT_FALSE(after.isEmpty());
    ASSERT_EQ(desktop->calls().size(), 1);

    relaunch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->calls().size() == 3; }, 10000))
        << "calls at the new service: " << desktop->calls().size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter->shownIdentifiers().size() == 2; }, 10000));
    QList<uint> replaced;
    for (const FakeNotificationService::Call& call : desktop->calls().sliced(1))
        replaced.append(call.replacesId);
    std::sort(replaced.begin(), replaced.end());
    EXPECT_EQ(replaced, (QList<uint>{0, 101})) << "the earlier one anew, the later one in place";
}

// The app takes the user's reminders off the desktop at sign-out; the next sign-in of that user,
// not of another, shows them again, once, and the Done picked there completes the reminder.
TEST_F(ShownRemindersTest, AReminderTakenOffTheDesktopAtSignOutIsShownAgainAtItsUsersSignIn)
{
    ASSERT_TRUE(signIn());
    const QString id = showReminder(QStringLiteral("signed-out"));
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(signOut());
    ASSERT_TRUE(roundTrip());
    ASSERT_EQ(desktop->closed(), QList<uint>{101});

    const QString otherEmail = QStringLiteral("bo@example.com");
    server.signUp(otherEmail, kReminderPassword);
    ASSERT_TRUE(signInAs(otherEmail, kReminderPassword));
    ASSERT_TRUE(roundTrip());
    EXPECT_EQ(desktop->calls().size(), 1) << "shown to another user";
    ASSERT_TRUE(signOut());

    ASSERT_TRUE(signIn());
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->calls().size() == 2; }, 10000))
        << "not shown again";
    const FakeNotificationService::Call& again = desktop->calls().last();
    EXPECT_EQ(again.replacesId, 0u);
    EXPECT_EQ(again.hints.value(QStringLiteral("suppress-sound")), true);
    EXPECT_EQ(again.body, desktop->calls().first().body);
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter->shownIdentifiers().contains(id); }, 10000));

    relaunch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->calls().size() == 3; }, 10000));
    EXPECT_EQ(desktop->calls().last().replacesId, 102u) << "shown anew a second time";
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter->shownIdentifiers().contains(id); }, 10000));
    desktop->invokeAction(102, QStringLiteral("REMINDER_DONE"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return context->reminderStore.reminder(id)->status == ReminderStatus::completed; },
        10000))
        << "the Done did nothing";
}

// A reminder acted on from its notification is no longer pending: its notification, still on
// the desktop and taken off at sign-out, is not shown again at the next sign-in, and a snoozed
// one's copy waits for its own time.
TEST_F(ShownRemindersTest, AReminderActedOnIsNotShownAgainAfterASignOut)
{
    struct Case
    {
        QString action;
        ReminderStatus status;
    };
    const Case cases[] = {{QStringLiteral("REMINDER_DONE"), ReminderStatus::completed},
                          {QStringLiteral("REMINDER_SNOOZE_1H"), ReminderStatus::dismissed}};
    ASSERT_TRUE(signIn());
    for (const Case& c : cases) {
        const QString id = showReminder(c.action);
        ASSERT_FALSE(id.isEmpty());
        desktop->invokeAction(uint(100 + desktop->calls().size()), c.action);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return context->reminderStore.reminder(id)->status == c.status; }, 10000))
            << c.action.toStdString();
    }
    ASSERT_TRUE(signOut());
    ASSERT_TRUE(roundTrip());
    ASSERT_EQ(desktop->closed(), (QList<uint>{101, 102}));

    ASSERT_TRUE(signIn());
    ASSERT_TRUE(roundTrip());
    EXPECT_EQ(desktop->calls().size(), 2) << "shown again";
    const QList<Reminder> pending = context->reminderStore.pendingReminders();
    ASSERT_EQ(pending.size(), 1);
    const auto fires = context->userNotifications.nextFireTime(pending.first().id);
    ASSERT_TRUE(fires.has_value()) << "the snoozed copy does not fire";
    EXPECT_GT(*fires, context->clock.now().addSecs(30 * 60));
}

// No notification service answers at the sign-in that shows a reminder again: the reminder
// still counts as off the desktop, through the next sign-out too, and the next sign-in, with
// the service back, shows it.
TEST_F(ShownRemindersTest, AReminderTheDesktopCouldNotShowAgainComesBackAtTheNextSignIn)
{
    ASSERT_TRUE(signIn());
    const QString id = showReminder(QStringLiteral("no-service"));
    ASSERT_FALSE(id.isEmpty());
    const QString body = desktop->calls().first().body;
    ASSERT_TRUE(signOut());
    ASSERT_TRUE(roundTrip());
    desktop.reset();

    ASSERT_TRUE(signIn());
    // The bus has routed what the app sent before: its Notify reached no service.
    const QDBusMessage busId = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    ASSERT_EQ(busId.type(), QDBusMessage::ReplyMessage);
    EXPECT_FALSE(presenter->shownIdentifiers().contains(id));

    restartDesktop();
    ASSERT_TRUE(signOut());
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->calls().size() == 1; }, 10000))
        << "not shown again";
    EXPECT_EQ(desktop->calls().first().body, body);
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter->shownIdentifiers().contains(id); }, 10000));
}

// Ids an earlier version kept, without the service that gave them, may be anyone's now: they are
// forgotten at sign-out, not closed.
TEST_F(ShownRemindersTest, IdsKeptWithoutTheirServiceAreForgottenNotClosed)
{
    const QString key = QStringLiteral("ovra_shown_reminder_notifications");
    ASSERT_TRUE(signIn());
    ASSERT_EQ(showOtherProgramsNotification(), 101u);
    context->userDefaults.setData(key, QByteArrayLiteral("[101]"));
    ASSERT_TRUE(signOut());
    ASSERT_TRUE(roundTrip());
    EXPECT_EQ(desktop->closed(), QList<uint>{});

    ASSERT_TRUE(signIn());
    EXPECT_FALSE(context->userDefaults.contains(key));
}

} // namespace
