// A run of the built app with this machine's calendars connected: Done on an event in Today,
// the event under TODAY in History, Reopen there, the event back in Today after a sync, the
// search finding it, and Upcoming listing the calendar's events. Screenshots of each step go
// to the screenshot folder (light and dark).
#include "AppRunFixture.h"

using namespace ovra::test;

namespace {

const QString kMeeting = QStringLiteral("Budget planning with Bea");
const QString kReview = QStringLiteral("Design review");
const QString kReviewRoom = QStringLiteral("Room 4");

class HistoryRunTest : public AppRunFixture
{
protected:
    void SetUp() override
    {
        AppRunFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_EQ(server.start(), QString());
        const QDateTime now = QDateTime::currentDateTime();
        // Soon enough to be today's in most runs; Upcoming is checked by title either way.
        writeEvent(QStringLiteral("budget"), kMeeting, now.addSecs(3600), {});
        writeEvent(QStringLiteral("review"), kReview, now.addSecs(20 * 3600), kReviewRoom);
    }

    void writeEvent(const QString& uid, const QString& title, const QDateTime& start,
                    const QString& location)
    {
        const QString dir = calendarsDir() + QStringLiteral("/work");
        ASSERT_TRUE(QDir().mkpath(dir));
        QFile file(dir + QLatin1Char('/') + uid + QStringLiteral(".ics"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const auto stamp = [](const QDateTime& t) {
            return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toUtf8();
        };
        QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Ovra tests//EN\r\n"
                          "BEGIN:VEVENT\r\nUID:" +
                          uid.toUtf8() + "\r\nSUMMARY:" + title.toUtf8() +
                          "\r\nDTSTART:" + stamp(start) +
                          "\r\nDTEND:" + stamp(start.addSecs(45 * 60)) + "\r\n";
        if (!location.isEmpty())
            text += "LOCATION:" + location.toUtf8() + "\r\n";
        file.write(text + "END:VEVENT\r\nEND:VCALENDAR\r\n");
    }

    static QStringList go(const QString& destination)
    {
        return {QStringLiteral("click menuButton"), QStringLiteral("wait menuPanel"),
                QStringLiteral("click navItem_") + destination,
                QStringLiteral("wait-gone menuPanel")};
    }

    ServerProcess server;
};

TEST_F(HistoryRunTest, DoneShowsInHistoryReopenBringsItBackUpcomingListsTheCalendar)
{
    QStringList script{
        QStringLiteral("click modeSwitch"),
        QStringLiteral("type emailField cleo.ward@example.com"),
        QStringLiteral("type passwordField correct-horse-9"),
        QStringLiteral("type confirmPasswordField correct-horse-9"),
        QStringLiteral("click primaryButton"),
        QStringLiteral("wait connectAccounts"),
        QStringLiteral("click providerCard_appleCalendar"),
        QStringLiteral("click consentEnable"),
        QStringLiteral("wait accountGroup_appleCalendar"),
        QStringLiteral("click continueButton"),
        QStringLiteral("click option_calm"),
        QStringLiteral("click nextButton"),
        QStringLiteral("click option_forget"),
        QStringLiteral("click nextButton"),
        QStringLiteral("click option_nudges"),
        QStringLiteral("click nextButton"),
        QStringLiteral("wait welcomeScreen"),
        QStringLiteral("click welcomeScreen/skipButton"),
        QStringLiteral("wait-gone welcomeScreen"),
        QStringLiteral("wait todayList"),
        // Done on the meeting in Today.
        QStringLiteral("click-text ") + kMeeting,
        QStringLiteral("click doneButton"),
        QStringLiteral("wait-no-text ") + kMeeting,
        QStringLiteral("snapshot history-run-01-today-done"),
    };
    script += go(QStringLiteral("History"));
    script += {
        QStringLiteral("wait-text TODAY"),
        QStringLiteral("wait-text ") + kMeeting,
        QStringLiteral("snapshot history-run-02-history"),
        QStringLiteral("hover decisionRow"),
        QStringLiteral("click reopenButton"),
        QStringLiteral("wait reopenConfirmDialog"),
        QStringLiteral("snapshot history-run-03-reopen-question"),
        QStringLiteral("click reopenConfirmButton"),
        QStringLiteral("wait-gone reopenConfirmDialog"),
        // Listed once more, now as reopened.
        QStringLiteral("click filterChip_Done"),
        QStringLiteral("wait emptyDecisions"),
        QStringLiteral("click filterChip_Reopened"),
        QStringLiteral("wait-text ") + kMeeting,
        QStringLiteral("snapshot history-run-04-reopened"),
        QStringLiteral("click historyTab_Search"),
        QStringLiteral("type searchField budget"),
        QStringLiteral("wait searchResult"),
        QStringLiteral("wait-text Reopened"),
        QStringLiteral("snapshot history-run-05-search"),
    };
    script += go(QStringLiteral("Today"));
    script += {
        QStringLiteral("wait todayList"),
        QStringLiteral("click refreshButton"),
        QStringLiteral("wait-text ") + kMeeting,
        QStringLiteral("snapshot history-run-06-today-again"),
    };
    script += go(QStringLiteral("Upcoming"));
    script += {
        QStringLiteral("wait-text ") + kMeeting,
        QStringLiteral("wait-text ") + kReview,
        QStringLiteral("wait-text ") + kReviewRoom,
        QStringLiteral("wait-text 45m"),
        QStringLiteral("snapshot history-run-07-upcoming"),
        QStringLiteral("quit"),
    };
    expectClean(run(server.url(), server.anonKey(), script));
}

} // namespace
