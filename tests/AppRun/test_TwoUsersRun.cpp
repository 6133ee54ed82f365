// Two users of one machine, one after the other, in one run of the built app: each writes a
// note under a Today item and marks it done, and each finds only their own note and decision
// on the Notes and History screens, the first again after signing back in. Screenshots of each
// user's screens go to the screenshot folder (light and dark).
#include "AppRunFixture.h"

using namespace ovra::test;

namespace {

const QString kAnnItem = QStringLiteral("Quarterly numbers with Ann");
const QString kBobItem = QStringLiteral("Travel plans with Bob");
const QString kAnnNote = QStringLiteral("Bring the Q3 figures");
const QString kBobNote = QStringLiteral("Book the train tickets");
const QString kAnn = QStringLiteral("ann.berg@example.com");
const QString kPassword = QStringLiteral("correct-horse-9");

class TwoUsersRunTest : public AppRunFixture
{
protected:
    void SetUp() override
    {
        AppRunFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_EQ(server.start(), QString());
        const QDateTime now = QDateTime::currentDateTime();
        writeCalendarEvent(QStringLiteral("numbers"), kAnnItem, now.addSecs(3600), 30);
        writeCalendarEvent(QStringLiteral("travel"), kBobItem, now.addSecs(5400), 30);
    }

    /// A note under `item` on Today, then the item marked done.
    static QStringList noteAndDone(const QString& item, const QString& note)
    {
        return {QStringLiteral("click-text ") + item,     QStringLiteral("wait noteField"),
                QStringLiteral("type noteField ") + note, QStringLiteral("click noteSend"),
                QStringLiteral("wait existingNote"),      QStringLiteral("click doneButton"),
                QStringLiteral("wait-no-text ") + item};
    }

    /// The Notes and History screens show `own` and not `other`'s note and decision.
    static QStringList onlyOwn(const QString& name, const QString& ownNote, const QString& ownItem,
                               const QString& otherNote, const QString& otherItem)
    {
        QStringList lines = go(QStringLiteral("Notes"));
        lines += {QStringLiteral("wait noteCard"), QStringLiteral("wait-text ") + ownNote,
                  QStringLiteral("absent-text ") + otherNote,
                  QStringLiteral("snapshot two-users-") + name + QStringLiteral("-notes")};
        lines += go(QStringLiteral("History"));
        lines += {QStringLiteral("wait decisionRow"), QStringLiteral("wait-text ") + ownItem,
                  QStringLiteral("absent-text ") + otherItem,
                  QStringLiteral("snapshot two-users-") + name + QStringLiteral("-history")};
        return lines;
    }

    static QStringList signOut()
    {
        QStringList lines = go(QStringLiteral("Settings"));
        lines += {QStringLiteral("click signOutButton"), QStringLiteral("wait signOutDialog"),
                  QStringLiteral("click confirmSignOutButton"), QStringLiteral("wait modeSwitch")};
        return lines;
    }

    ServerProcess server;
};

TEST_F(TwoUsersRunTest, EachUserFindsOnlyTheirOwnNotesAndDecisions)
{
    QStringList script = signUpWithCalendars(kAnn);
    script += noteAndDone(kAnnItem, kAnnNote);
    script += onlyOwn(QStringLiteral("1-ann"), kAnnNote, kAnnItem, kBobNote, kBobItem);
    script += signOut();

    // The calendars are the machine's: Bob sees both items, Ann's not done for him.
    script += signUpWithCalendars(QStringLiteral("bob.falk@example.com"));
    script += {QStringLiteral("wait-text ") + kAnnItem};
    script += noteAndDone(kBobItem, kBobNote);
    script += onlyOwn(QStringLiteral("2-bob"), kBobNote, kBobItem, kAnnNote, kAnnItem);
    script += signOut();

    script += {QStringLiteral("type emailField ") + kAnn,
               QStringLiteral("type passwordField ") + kPassword,
               QStringLiteral("click primaryButton"), QStringLiteral("wait menuButton")};
    script += onlyOwn(QStringLiteral("3-ann-again"), kAnnNote, kAnnItem, kBobNote, kBobItem);
    script += {QStringLiteral("quit")};
    expectClean(run(server.url(), server.anonKey(), script));
}

} // namespace
