// A newcomer's first run of the built app, in a process of its own: sign-up on ovra-server, the
// machine's calendars and a Dovecot mailbox connected in the onboarding, the three questions,
// Today with focus items from both, and Done, Ignore and Snooze on three of them. A second run
// on the same folders starts signed in and onboarded, and those three stay away. Screenshots
// of every step go to the screenshot folder (light and dark).
#include "AppRunFixture.h"
#include "DovecotServer.h"

using namespace ovra::test;

namespace {

const QString kDoneMail = QStringLiteral("Contract review before Friday?");
const QString kIgnoredMail = QStringLiteral("Can we move our call?");
const QString kSnoozedMail = QStringLiteral("Budget numbers for the board");
const QString kKeptEvent = QStringLiteral("Planning session");
const QString kDoneBody =
    QStringLiteral("Could you review the contract and send me your comments today?");
const QString kIgnoredBody =
    QStringLiteral("Can we move our call to Thursday afternoon? Please let me know.");
const QString kSnoozedBody =
    QStringLiteral("I need the budget numbers for the board by tomorrow. Can you send them?");

QByteArray mail(const QString& from, const QString& subject, const QString& body,
                const QDateTime& date)
{
    return "From: " + from.toUtf8() + "\r\nTo: " + DovecotServer::kUser +
           "\r\nSubject: " + subject.toUtf8() +
           "\r\nDate: " + date.toString(Qt::RFC2822Date).toUtf8() + "\r\nMessage-ID: <" +
           QByteArray::number(qHash(subject)) +
           "@example.com>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body.toUtf8() +
           "\r\n";
}

class NewcomerRunTest : public ServedRunFixture
{
protected:
    void prepare() override
    {
        const QString error = dovecot.start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        const QDateTime now = QDateTime::currentDateTime();
        const struct
        {
            const char* from;
            QString subject;
            QString body;
            int minutesAgo;
        } mails[] = {
            {"Bea Lund <bea@partner.example>", kDoneMail, kDoneBody, 90},
            {"Carl Ek <carl@partner.example>", kIgnoredMail, kIgnoredBody, 60},
            {"Dana Holm <dana@partner.example>", kSnoozedMail, kSnoozedBody, 30},
        };
        for (const auto& m : mails) {
            const QDateTime at = now.addSecs(-60 * m.minutesAgo);
            ASSERT_TRUE(
                dovecot.addMessage(mail(QString::fromUtf8(m.from), m.subject, m.body, at), at));
        }
        writeInvitation(now.addSecs(3 * 3600));
    }

    // An invitation to the mailbox's address that is still unanswered.
    void writeInvitation(const QDateTime& start)
    {
        const QString dir = calendarsDir() + QStringLiteral("/work");
        ASSERT_TRUE(QDir().mkpath(dir));
        QFile file(dir + QStringLiteral("/planning.ics"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const auto stamp = [](const QDateTime& t) {
            return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toUtf8();
        };
        file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Ovra tests//EN\r\nBEGIN:VEVENT\r\n"
                   "UID:planning\r\nSUMMARY:" +
                   kKeptEvent.toUtf8() + "\r\nDTSTART:" + stamp(start) +
                   "\r\nDTEND:" + stamp(start.addSecs(3600)) +
                   "\r\nORGANIZER;CN=Bea Lund:mailto:bea@partner.example\r\n"
                   "ATTENDEE;CN=Bea Lund;PARTSTAT=ACCEPTED:mailto:bea@partner.example\r\n"
                   "ATTENDEE;PARTSTAT=NEEDS-ACTION:mailto:" +
                   QByteArray(DovecotServer::kUser) + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    }

    /// The welcome overlay closes once the start-up load is done; then Today shows.
    static QStringList passWelcome(const QString& snapshot)
    {
        QStringList steps{QStringLiteral("wait welcomeScreen")};
        if (!snapshot.isEmpty())
            steps.append(QStringLiteral("snapshot ") + snapshot);
        steps += {QStringLiteral("click welcomeScreen/skipButton"),
                  QStringLiteral("wait-gone welcomeScreen"), QStringLiteral("wait todayList")};
        return steps;
    }

    DovecotServer dovecot;
};

TEST_F(NewcomerRunTest, SignUpConnectAnswerAndActOnTodayThenRestart)
{
    const QString password = QString::fromUtf8(DovecotServer::kPassword);
    QStringList first{
        QStringLiteral("click modeSwitch"),
        QStringLiteral("type emailField anna.berg@example.com"),
        QStringLiteral("type passwordField correct-horse-9"),
        QStringLiteral("type confirmPasswordField correct-horse-9"),
        QStringLiteral("snapshot run-01-sign-up"),
        QStringLiteral("click primaryButton"),
        QStringLiteral("wait connectAccounts"),
        QStringLiteral("snapshot run-02-connect"),
        // This machine's calendars, after the consent question.
        QStringLiteral("click providerCard_appleCalendar"),
        QStringLiteral("wait consentEnable"),
        QStringLiteral("snapshot run-03-calendar-consent"),
        QStringLiteral("click consentEnable"),
        QStringLiteral("wait accountGroup_appleCalendar"),
        // The mailbox, through the wizard; the local server's own certificate is trusted.
        QStringLiteral("click providerCard_imap"),
        QStringLiteral("type imapSheet/emailField ") + QString::fromUtf8(DovecotServer::kUser),
        QStringLiteral("click imapSheet/nextButton"),
        QStringLiteral("type imapSheet/passwordField ") + password,
        QStringLiteral("type imapSheet/hostField 127.0.0.1"),
        QStringLiteral("type imapSheet/portField %1").arg(dovecot.tlsPort()),
        QStringLiteral("snapshot run-04-mail-server"),
        QStringLiteral("click imapSheet/nextButton"),
        QStringLiteral("wait imapSheet/trustCertificateButton"),
        QStringLiteral("snapshot run-05-mail-certificate"),
        QStringLiteral("click imapSheet/trustCertificateButton"),
        QStringLiteral("wait imapSheet/doneButton"),
        QStringLiteral("snapshot run-06-mail-connected"),
        QStringLiteral("click imapSheet/doneButton"),
        QStringLiteral("wait accountGroup_imap"),
        QStringLiteral("snapshot run-07-accounts"),
        QStringLiteral("click continueButton"),
        // The three questions.
        QStringLiteral("click option_calm"),
        QStringLiteral("snapshot run-08-question-1"),
        QStringLiteral("click nextButton"),
        QStringLiteral("click option_forget"),
        QStringLiteral("click option_context_switch"),
        QStringLiteral("snapshot run-09-question-2"),
        QStringLiteral("click nextButton"),
        QStringLiteral("click option_nudges"),
        QStringLiteral("snapshot run-10-question-3"),
        QStringLiteral("click nextButton"),
    };
    first += passWelcome(QStringLiteral("run-11-welcome"));
    // Each item's detail shows its own text before it is acted on.
    first += {
        QStringLiteral("wait-text ") + kDoneMail,
        QStringLiteral("wait-text ") + kIgnoredMail,
        QStringLiteral("wait-text ") + kSnoozedMail,
        QStringLiteral("wait-text ") + kKeptEvent,
        QStringLiteral("snapshot run-12-today"),
        QStringLiteral("click-text ") + kDoneMail,
        QStringLiteral("wait-text ") + kDoneBody,
        QStringLiteral("snapshot run-13-item"),
        QStringLiteral("click doneButton"),
        QStringLiteral("wait-no-text ") + kDoneMail,
        // The streak is recounted a moment after the decision.
        QStringLiteral("wait streakBadge/litDot"),
        QStringLiteral("click-text ") + kIgnoredMail,
        QStringLiteral("wait-text ") + kIgnoredBody,
        QStringLiteral("click ignoreButton"),
        QStringLiteral("wait-no-text ") + kIgnoredMail,
        QStringLiteral("click-text ") + kSnoozedMail,
        QStringLiteral("wait-text ") + kSnoozedBody,
        QStringLiteral("click snoozeButton"),
        QStringLiteral("wait-text Tomorrow"),
        QStringLiteral("snapshot run-14-snooze"),
        QStringLiteral("click-text Tomorrow"),
        QStringLiteral("wait-no-text ") + kSnoozedMail,
        QStringLiteral("wait-text ") + kKeptEvent,
        QStringLiteral("snapshot run-15-today-after-actions"),
        QStringLiteral("quit"),
    };
    expectClean(run(server.url(), server.anonKey(), first));

    QStringList second = passWelcome({});
    second += {
        QStringLiteral("wait-text ") + kKeptEvent,
        QStringLiteral("absent-text ") + kDoneMail,
        QStringLiteral("absent-text ") + kIgnoredMail,
        QStringLiteral("absent-text ") + kSnoozedMail,
        QStringLiteral("snapshot run-16-today-after-restart"),
        QStringLiteral("quit"),
    };
    expectClean(run(server.url(), server.anonKey(), second));
}

} // namespace
