// Two users of one machine, one after the other, in one run of the built app: each writes a
// note under a Today item and marks it done, and each finds only their own note and decision
// on the Notes and History screens. Screenshots of each user's screens go to the screenshot
// folder (light and dark).
#include "AppRunFixture.h"

using namespace ovra::test;

namespace {

const QString kAnnItem = QStringLiteral("Quarterly numbers with Ann");
const QString kBobItem = QStringLiteral("Travel plans with Bob");
const QString kAnnNote = QStringLiteral("Bring the Q3 figures");
const QString kBobNote = QStringLiteral("Book the train tickets");
const QString kAnn = QStringLiteral("ann.berg@example.com");
const QString kPassword = QStringLiteral("correct-horse-9");

class TwoUsersRunTest : public ServedRunFixture
{
protected:
    void prepare() override
    {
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

    /// The Notes and History screens show the note and the decision on `own` item, and none on
    /// `other` (a note card names its item; its text is styled).
    static QStringList onlyOwn(const QString& name, const QString& own, const QString& other)
    {
        QStringList lines = go(QStringLiteral("Notes"));
        lines += {QStringLiteral("wait noteCard"), QStringLiteral("wait-text ") + own,
                  QStringLiteral("absent-text ") + other,
                  QStringLiteral("snapshot two-users-") + name + QStringLiteral("-notes")};
        lines += go(QStringLiteral("History"));
        lines += {QStringLiteral("wait decisionRow"), QStringLiteral("wait-text ") + own,
                  QStringLiteral("absent-text ") + other,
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
};

TEST_F(TwoUsersRunTest, EachUserFindsOnlyTheirOwnNotesAndDecisions)
{
    QStringList script = signUpWithCalendars(kAnn);
    script += noteAndDone(kAnnItem, kAnnNote);
    script += onlyOwn(QStringLiteral("1-ann"), kAnnItem, kBobItem);
    script += signOut();

    // The calendars are the machine's, their use already allowed: Bob sees both items, Ann's
    // not done for him.
    script += {QStringLiteral("click modeSwitch"),
               QStringLiteral("type emailField bob.falk@example.com"),
               QStringLiteral("type passwordField ") + kPassword,
               QStringLiteral("type confirmPasswordField ") + kPassword,
               QStringLiteral("click primaryButton"),
               QStringLiteral("wait connectAccounts"),
               QStringLiteral("click providerCard_appleCalendar"),
               QStringLiteral("wait accountGroup_appleCalendar"),
               QStringLiteral("snapshot two-users-2-bob-accounts")};
    // The welcome screen shows once a launch: Ann's passed it.
    for (const QString& line : finishOnboarding())
        if (!line.contains(QStringLiteral("welcomeScreen")))
            script += line;
    script += {QStringLiteral("wait-text ") + kAnnItem};
    script += noteAndDone(kBobItem, kBobNote);
    script += onlyOwn(QStringLiteral("2-bob"), kBobItem, kAnnItem);
    script += {QStringLiteral("quit")};
    expectClean(run(server.url(), server.anonKey(), script));
}

} // namespace
