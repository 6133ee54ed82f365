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

class HistoryRunTest : public ServedRunFixture
{
protected:
    void prepare() override
    {
        const QDateTime now = QDateTime::currentDateTime();
        // Soon enough to be today's in most runs; Upcoming is checked by title either way.
        writeCalendarEvent(QStringLiteral("budget"), kMeeting, now.addSecs(3600), 45);
        writeCalendarEvent(QStringLiteral("review"), kReview, now.addSecs(20 * 3600), 45,
                           kReviewRoom);
    }
};

TEST_F(HistoryRunTest, DoneShowsInHistoryReopenBringsItBackUpcomingListsTheCalendar)
{
    QStringList script = signUpWithCalendars(QStringLiteral("cleo.ward@example.com"));
    script += {
        // Done on the meeting in Today.
        QStringLiteral("click-text ") + kMeeting,
        QStringLiteral("click doneButton"),
        QStringLiteral("wait-no-text ") + kMeeting,
        QStringLiteral("wait streakBadge/litDot"),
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
