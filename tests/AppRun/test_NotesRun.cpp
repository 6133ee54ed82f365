// A run of the built app with this machine's calendars connected and a notification service on
// the session bus: a note with a reminder under a Today item, its confirmation, and the note on
// the Notes screen and in its editor. Screenshots of each step go to the screenshot folder
// (light and dark).
#include "AppRunFixture.h"

#include "FakeNotificationService.h"

#include <QDBusConnection>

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

} // namespace
