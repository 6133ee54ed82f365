// A run of the built app with this machine's calendars connected: an item marked done on
// Today is counted and listed on the evening report. Screenshots go to the screenshot folder
// (light and dark).
#include "AppRunFixture.h"

using namespace ovra::test;

namespace {

const QString kHandled = QStringLiteral("Budget review with Lena");

class EveningReportRunTest : public ServedRunFixture
{
protected:
    void prepare() override
    {
        writeCalendarEvent(QStringLiteral("budget"), kHandled,
                           QDateTime::currentDateTime().addSecs(3600), 30);
    }
};

TEST_F(EveningReportRunTest, AnItemDoneOnTodayShowsOnTheEveningReport)
{
    QStringList script = signUpWithCalendars(QStringLiteral("eve.lind@example.com"));
    script += go(QStringLiteral("Evening Report"));
    script += {
        QStringLiteral("wait eveningReport"),
        QStringLiteral("wait-text Nothing completed yet today. That's okay \u2014 start when "
                       "you're ready."),
        QStringLiteral("snapshot evening-run-00-empty"),
    };
    script += go(QStringLiteral("Today"));
    script += {
        QStringLiteral("click-text ") + kHandled,
        QStringLiteral("wait doneButton"),
        QStringLiteral("click doneButton"),
        QStringLiteral("wait-gone doneButton"),
        QStringLiteral("wait streakBadge/litDot"),
        QStringLiteral("snapshot evening-run-00-done-clicked"),
    };
    script += go(QStringLiteral("Evening Report"));
    script += {
        QStringLiteral("wait-text You handled 1 thing today."),
        QStringLiteral("wait-text ") + kHandled,
        QStringLiteral("snapshot evening-run-01-one-done"),
        QStringLiteral("click completedItemRow"),
        QStringLiteral("wait-opaque completedItemDetail"),
        QStringLiteral("snapshot evening-run-02-details"),
        QStringLiteral("quit"),
    };
    expectClean(runServing(server.url(), server.anonKey(), script));
}

} // namespace
