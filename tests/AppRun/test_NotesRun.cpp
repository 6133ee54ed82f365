// A run of the built app with this machine's calendars connected and a notification service on
// the session bus: a note with a reminder under a Today item, its confirmation, and the note on
// the Notes screen and in its editor; a reminder that falls due while the app is closed, shown
// once at the next start, taken off the desktop when its user signs out and shown again when
// they sign in, and not again at the start after, where the Done picked on the earlier run's
// notification completes it. Screenshots of each step go to the screenshot folder (light and
// dark).
#include "AppRunFixture.h"

#include "FakeNotificationService.h"
#include "ReminderStore.h"
#include "UserDefaults.h"

#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace ovra;
using namespace ovra::test;

namespace {

const QString kMeeting = QStringLiteral("Quarterly numbers with Ann");

class NotesRunTest : public ServedRunFixture
{
protected:
    void prepare() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs a session bus (run under dbus-run-session)";
        writeCalendarEvent(QStringLiteral("numbers"), kMeeting,
                           QDateTime::currentDateTime().addSecs(3600), 30);
    }

    /// A start with the session of the run before: past the welcome to Today.
    static QStringList relaunched()
    {
        return {QStringLiteral("wait welcomeScreen"),
                QStringLiteral("click welcomeScreen/skipButton"),
                QStringLiteral("wait-gone welcomeScreen"), QStringLiteral("wait todayList")};
    }

    /// Signs out from Settings and in again as `email`, back at Today.
    static QStringList signOutAndIn(const QString& email)
    {
        QStringList lines = go(QStringLiteral("Settings"));
        lines += {QStringLiteral("click signOutButton"),
                  QStringLiteral("wait signOutDialog"),
                  QStringLiteral("click confirmSignOutButton"),
                  QStringLiteral("wait modeSwitch"),
                  QStringLiteral("snapshot notes-run-07-signed-out"),
                  QStringLiteral("type emailField ") + email,
                  QStringLiteral("type passwordField correct-horse-9"),
                  QStringLiteral("click primaryButton"),
                  QStringLiteral("wait todayList")};
        return lines;
    }

    /// The reminder requests the app keeps to fire, as it left them at its end.
    int pendingReminderRequests() const
    {
        QFile file(homePath(QStringLiteral("data/Ovra/notifications.json")));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        int count = 0;
        const QJsonArray pending =
            QJsonDocument::fromJson(file.readAll()).object().value("pending").toArray();
        for (const QJsonValue entry : pending)
            count += QJsonDocument(entry.toObject()).toJson().contains("OVRA_REMINDER");
        return count;
    }

    /// The statuses of the reminders kept in the one user's folder.
    QStringList storedReminderStatuses() const
    {
        const QStringList users = QDir(homePath(QStringLiteral("data/Ovra/users")))
                                      .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (users.size() != 1)
            return {};
        UserDefaults defaults(
            homePath(QStringLiteral("data/Ovra/users/%1/defaults.sqlite").arg(users.first())));
        QStringList statuses;
        const QJsonArray stored =
            QJsonDocument::fromJson(defaults.data(ReminderStore::kRemindersKey).value_or(""))
                .array();
        for (const QJsonValue reminder : stored)
            statuses.append(reminder.toObject().value(QStringLiteral("status")).toString());
        return statuses;
    }

    /// Waits, serving the bus, until the running `app` has printed `text`; what it printed
    /// gathers in `seen`.
    static bool printed(QProcess& app, QByteArray& seen, const QByteArray& text)
    {
        return QTest::qWaitFor(
            [&] {
                seen += app.readAll();
                return seen.contains(text);
            },
            30000);
    }

    /// Hands ovra://`host` to the running app, whose script waits for it, through a later
    /// launch.
    void handOver(const QString& host)
    {
        auto later = launch(server.url(), server.anonKey(), {}, {QStringLiteral("ovra://") + host});
        const AppOutcome handedOver = finishServing(*later, 20000);
        EXPECT_TRUE(handedOver.finished) << "the later launch lingered";
        EXPECT_EQ(handedOver.exitCode, 0) << lastLines(handedOver.output);
    }

    /// "at 3:07pm": the first whole minute at least `lead` seconds from now, and that minute.
    static std::pair<QString, QDateTime> clockTimeAhead(int lead)
    {
        QDateTime at = QDateTime::currentDateTime().addSecs(lead + 60);
        at.setTime(QTime(at.time().hour(), at.time().minute()));
        const int hour = at.time().hour() % 12 == 0 ? 12 : at.time().hour() % 12;
        return {QStringLiteral("at %1:%2%3")
                    .arg(hour)
                    .arg(at.time().minute(), 2, 10, QLatin1Char('0'))
                    .arg(at.time().hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm")),
                at};
    }
};

TEST_F(NotesRunTest, ReminderNoteUnderATodayItemShowsOnTheNotesScreen)
{
    FakeNotificationService notifications({"actions", "body"},
                                          QStringLiteral("org.freedesktop.Notifications"));
    if (!notifications.registered())
        GTEST_SKIP() << "another notification service holds the desktop's name";
    QStringList script = signUpWithCalendars(QStringLiteral("nora.lind@example.com"));
    script += {
        QStringLiteral("click-text ") + kMeeting,
        QStringLiteral("wait noteField"),
        QStringLiteral("snapshot notes-run-00-expanded"),
        QStringLiteral("type noteField remind me to call Bob in 1 hour"),
        QStringLiteral("wait reminderHint"),
        QStringLiteral("snapshot notes-run-01-typing"),
        QStringLiteral("click noteSend"),
        QStringLiteral("wait reminderToast"),
        QStringLiteral("wait-text Reminder set"),
        QStringLiteral("wait existingNote"),
        QStringLiteral("snapshot notes-run-02-reminder-set"),
    };
    script += go(QStringLiteral("Notes"));
    script += {
        QStringLiteral("wait noteCard"),
        QStringLiteral("wait-text ") + kMeeting,
        QStringLiteral("snapshot notes-run-03-notes-screen"),
        QStringLiteral("click noteCard"),
        QStringLiteral("wait noteEditor"),
        QStringLiteral("snapshot notes-run-04-editor"),
        QStringLiteral("click editorToggle"),
        QStringLiteral("wait editorPreview"),
        QStringLiteral("snapshot notes-run-05-preview"),
        QStringLiteral("click editorBack"),
        QStringLiteral("wait-gone noteEditor"),
        QStringLiteral("quit"),
    };
    expectClean(runServing(server.url(), server.anonKey(), script));
}

// The reminder falls due while the app is closed: the next start shows it. Its user signs out,
// which takes it off the desktop, and in again, which shows it again, silently. The start after
// that, with nobody having acted on it, neither shows it again nor keeps it to show; it makes the
// notification still on the desktop its own, in place and silently, on a desktop that tells an
// action only to the program whose Notify showed the notification, and the Done picked on it
// there completes the reminder.
TEST_F(NotesRunTest, AReminderShownAtAStartIsDoneFromTheNextStartWithoutShowingAgain)
{
    FakeNotificationService notifications({"actions", "body"},
                                          QStringLiteral("org.freedesktop.Notifications"));
    if (!notifications.registered())
        GTEST_SKIP() << "another notification service holds the desktop's name";
    notifications.setSignalsToSender(true);
    const QString email = QStringLiteral("rita.vale@example.com");
    QStringList script = signUpWithCalendars(email);
    script += QStringLiteral("quit");
    expectClean(runServing(server.url(), server.anonKey(), script));

    // Time enough for the start and the typing before it falls due.
    const auto [clockTime, due] = clockTimeAhead(90);
    script = relaunched();
    script += {
        QStringLiteral("click-text ") + kMeeting,
        QStringLiteral("wait noteField"),
        QStringLiteral("type noteField remind me to call Bob ") + clockTime,
        QStringLiteral("click noteSend"),
        QStringLiteral("wait reminderToast"),
        QStringLiteral("quit"),
    };
    expectClean(runServing(server.url(), server.anonKey(), script));
    ASSERT_TRUE(notifications.calls().isEmpty());
    ASSERT_EQ(pendingReminderRequests(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QDateTime::currentDateTime() > due; },
                                int(QDateTime::currentDateTime().msecsTo(due)) + 10000));

    // The app goes on once the desktop has shown the reminder, and again once it has shown it
    // after the user signed out and in.
    script = relaunched();
    script += {QStringLiteral("callback reminder-shown"),
               QStringLiteral("snapshot notes-run-06-reminder-shown-at-start")};
    script += signOutAndIn(email);
    script += {QStringLiteral("callback shown-again"),
               QStringLiteral("snapshot notes-run-08-shown-again-after-signing-in"),
               QStringLiteral("quit")};
    auto app = launch(server.url(), server.anonKey(), script);
    QByteArray seen;
    ASSERT_TRUE(printed(*app, seen, "waiting for ovra://reminder-shown")) << seen.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications.calls().size() == 1; }, 10000));
    handOver(QStringLiteral("reminder-shown"));
    ASSERT_TRUE(printed(*app, seen, "waiting for ovra://shown-again")) << seen.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications.calls().size() == 2; }, 10000))
        << "not shown again after signing in";
    EXPECT_EQ(notifications.closed(), QList<uint>{101}) << "left on the desktop at sign-out";
    handOver(QStringLiteral("shown-again"));
    AppOutcome outcome = finishServing(*app);
    outcome.output.prepend(QString::fromUtf8(seen));
    expectClean(outcome);
    EXPECT_EQ(notifications.calls().first().summary, QStringLiteral("Reminder"));
    EXPECT_TRUE(notifications.calls().first().body.contains(QStringLiteral("Bob")));
    const FakeNotificationService::Call& shownAgain = notifications.calls().last();
    EXPECT_EQ(shownAgain.replacesId, 0u);
    EXPECT_EQ(shownAgain.hints.value(QStringLiteral("suppress-sound")), true);
    EXPECT_EQ(shownAgain.body, notifications.calls().first().body);
    EXPECT_EQ(pendingReminderRequests(), 0);

    // The next start: the user picks Done on the notification the last run showed.
    script = relaunched();
    script += {QStringLiteral("snapshot notes-run-09-next-start"),
               QStringLiteral("callback done-picked")};
    script += go(QStringLiteral("Notes"));
    script += {QStringLiteral("wait noteCard"), QStringLiteral("wait-text ") + kMeeting,
               QStringLiteral("snapshot notes-run-10-done-from-the-last-runs-notification"),
               QStringLiteral("quit")};
    app = launch(server.url(), server.anonKey(), script);
    seen.clear();
    ASSERT_TRUE(printed(*app, seen, "waiting for ovra://done-picked")) << seen.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications.calls().size() == 3; }, 10000))
        << "the last run's notification was not taken over";
    notifications.invokeAction(102, QStringLiteral("REMINDER_DONE"));
    EXPECT_TRUE(printed(*app, seen, "Marked completed: ")) << "the Done did nothing";
    handOver(QStringLiteral("done-picked"));
    outcome = finishServing(*app);
    outcome.output.prepend(QString::fromUtf8(seen));
    expectClean(outcome);
    const FakeNotificationService::Call& again = notifications.calls().last();
    EXPECT_EQ(again.replacesId, 102u) << "shown a third time";
    EXPECT_EQ(again.hints.value(QStringLiteral("suppress-sound")), true);
    EXPECT_EQ(again.body, notifications.calls().first().body);
    EXPECT_EQ(pendingReminderRequests(), 0) << "kept to be shown again a minute after the start";
    EXPECT_EQ(storedReminderStatuses(), QStringList{QStringLiteral("completed")});
}

} // namespace
