// A run of the built app in which the user points the Messages and Mail panels at this
// machine's databases, agrees to both and to the address book, sees the counts, and finds a
// request from each in Today after "Sync now", and opens the mail in the desktop's mail program
// by its Message-ID. Screenshots go to the screenshot folder.
#include "AppRunFixture.h"
#include "MailDatabaseFixture.h"
#include "MessagesDatabaseFixture.h"

using namespace ovra::test;

namespace {

const QString kMessageId = QStringLiteral("<CAF7x+budget=1@mail.example.org>");

class LocalDatabasesRunTest : public ServedRunFixture
{
protected:
    void prepare() override
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();

        // A home folder with a quote in its name, as users have.
        MailDatabaseBuilder mail(homePath(QStringLiteral("O'Brien's mail")), {});
        mail.add({1, QStringLiteral("Can you review the budget plan?"),
                  QStringLiteral("ann@example.org"), QStringLiteral("Ann Example"),
                  now.addSecs(-1800), true, false, true, false, 7, kMessageId});
        mailPath = mail.envelopePath();
        MessagesDatabaseBuilder messages(homePath(QStringLiteral("chat.db")));
        const qint64 chat =
            messages.addChat(QStringLiteral("chat-bea"), {QStringLiteral("+15551230002")});
        messages.addMessage(1, QStringLiteral("could you send me the slides before noon?"),
                            MessagesDatabaseBuilder::nanoseconds(now.addSecs(-600)),
                            QStringLiteral("+15551230002"), {chat});

        // The address book names the sender of the message.
        writeContact(QStringLiteral("bea"), QStringLiteral("Bea"), QStringLiteral("Example"),
                     QStringLiteral("+1 555 123 0002"));
        installMailProgram();
    }

    /// A mail program the desktop names for message: links; it notes each link it is given.
    void installMailProgram()
    {
        QFile program(homePath(QStringLiteral("mail-program")));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$0.log\"\n");
        program.close();
        ASSERT_TRUE(program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ASSERT_TRUE(QDir().mkpath(homePath(QStringLiteral("data/applications"))));
        QFile entry(homePath(QStringLiteral("data/applications/test-mail.desktop")));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Test Mail\nExec=" +
                    QFile::encodeName(program.fileName()) +
                    " %u\nMimeType=x-scheme-handler/message;\n");
        ASSERT_TRUE(QDir().mkpath(homePath(QStringLiteral("config"))));
        QFile defaults(homePath(QStringLiteral("config/mimeapps.list")));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        defaults.write("[Default Applications]\nx-scheme-handler/message=test-mail.desktop\n");
    }

    /// The links the mail program was given, one a line.
    QByteArray mailProgramLog() const
    {
        QFile log(homePath(QStringLiteral("mail-program.log")));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

    QString mailPath;
};

TEST_F(LocalDatabasesRunTest, PanelsSetTheFilesAndRequestsFromBothShowInToday)
{
    // No calendar events: Today is empty until the two features are on.
    QStringList script =
        signUpWithCalendars(QStringLiteral("dana.lee@example.com"), QStringLiteral("emptyState"));
    script += go(QStringLiteral("Settings"));
    script += {
        QStringLiteral("wait settingsScreen"),
        // Messages: the file, the feature's sheet, then the address book's question.
        QStringLiteral("type messagesPanel/databasePathField ") +
            homePath(QStringLiteral("chat.db")),
        QStringLiteral("click messagesPanel/featureEnableButton"),
        QStringLiteral("wait-text Enable Messages on this computer"),
        QStringLiteral("snapshot local-databases-run-01-consent"),
        QStringLiteral("click consentEnable"),
        QStringLiteral("wait-text Allow Contacts Access"),
        QStringLiteral("snapshot local-databases-run-02-contacts"),
        QStringLiteral("click consentEnable"),
        QStringLiteral("wait-text 1 messages stored locally"),
        // Mail: the address book was answered already.
        QStringLiteral("type mailPanel/databasePathField ") + mailPath,
        QStringLiteral("click mailPanel/featureEnableButton"),
        QStringLiteral("wait-text Enable Mail on this computer"),
        QStringLiteral("click consentEnable"),
        QStringLiteral("wait-text 1 emails being tracked"),
        QStringLiteral("click messagesPanel/featureSyncButton"),
        QStringLiteral("click mailPanel/featureSyncButton"),
        QStringLiteral("wait messagesPanel/featureSyncButton"),
        QStringLiteral("wait mailPanel/featureSyncButton"),
        QStringLiteral("snapshot local-databases-run-03-settings"),
    };
    script += go(QStringLiteral("Today"));
    script += {
        QStringLiteral("click refreshButton"),
        QStringLiteral("wait-text Ann Example: Can you review the budget plan?"),
        QStringLiteral("wait-text Request from Bea Example"),
        QStringLiteral("snapshot local-databases-run-04-today"),
        // The mail opens in the mail program, by its Message-ID.
        QStringLiteral("click-text Ann Example: Can you review the budget plan?"),
        QStringLiteral("click openInMailButton"),
        QStringLiteral("snapshot local-databases-run-05-open-in-mail"),
        QStringLiteral("quit"),
    };
    expectClean(run(server.url(), server.anonKey(), script));
    ASSERT_TRUE(QTest::qWaitFor([&] { return mailProgramLog().endsWith('\n'); }, 10000));
    EXPECT_EQ(mailProgramLog(), "message:%3CCAF7x%2Bbudget%3D1@mail.example.org%3E\n");
}

} // namespace
