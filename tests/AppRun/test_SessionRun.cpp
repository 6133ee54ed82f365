// A run of the built app whose back end sits behind a gateway that, for a while, answers the
// session's check and refreshes with a 401 of its own: the user stays signed in with their note,
// is told the server cannot be reached, and the next run, with requests passing again, finds
// everything as it was. Screenshots go to the screenshot folder (light and dark).
#include "AppRunFixture.h"

#include "HoldingRelay.h"

using namespace ovra::test;

namespace {

const QString kItem = QStringLiteral("Budget review with Lea");
const QString kNote = QStringLiteral("Bring the spreadsheet");

class SessionRunTest : public ServedRunFixture
{
protected:
    void prepare() override
    {
        writeCalendarEvent(QStringLiteral("budget"), kItem,
                           QDateTime::currentDateTime().addSecs(3600), 30);
    }

    /// The relaunched app goes past its welcome to the note under the item on the Notes screen.
    static QStringList noteStillThere()
    {
        QStringList lines{
            QStringLiteral("wait welcomeScreen"), QStringLiteral("click welcomeScreen/skipButton"),
            QStringLiteral("wait-gone welcomeScreen"), QStringLiteral("wait todayList")};
        lines += go(QStringLiteral("Notes"));
        lines += {QStringLiteral("wait noteCard"), QStringLiteral("wait-text ") + kItem};
        return lines;
    }
};

TEST_F(SessionRunTest, AGatewaysOwnRefusalKeepsTheSessionAndIsTold)
{
    QStringList script = signUpWithCalendars(QStringLiteral("lea.moss@example.com"));
    script += {QStringLiteral("click-text ") + kItem,     QStringLiteral("wait noteField"),
               QStringLiteral("type noteField ") + kNote, QStringLiteral("click noteSend"),
               QStringLiteral("wait existingNote"),       QStringLiteral("quit")};
    expectClean(run(server.url(), server.anonKey(), script));

    HoldingRelay gateway(QUrl(server.url()).port());
    gateway.answerInstead({"/auth/v1/user", "/auth/v1/token"}, 401,
                          R"({"message":"Invalid authentication credentials"})");
    script = noteStillThere();
    script +=
        {QStringLiteral("wait backEndBanner"),
         QStringLiteral("wait-text Ovra cannot reach its server"),
         QStringLiteral("snapshot session-run-back-end-out-of-reach"), QStringLiteral("quit")};
    expectClean(runServing(gateway.url().toString(), server.anonKey(), script));
    EXPECT_GE(gateway.answeredInstead(), 3) << "the check and the refreshes after it";

    script = noteStillThere();
    script += {QStringLiteral("wait-gone backEndBanner"),
               QStringLiteral("snapshot session-run-back-end-back"), QStringLiteral("quit")};
    expectClean(run(server.url(), server.anonKey(), script));
}

} // namespace
