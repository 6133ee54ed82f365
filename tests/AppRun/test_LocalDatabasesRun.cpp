// A run of the built app in which the user points the Messages and Mail panels at this
// machine's databases, agrees to both and to the address book, sees the counts, and finds a
// request from each in Today after "Sync now". Screenshots go to the screenshot folder.
#include "AppRunFixture.h"
#include "MailDatabaseFixture.h"
#include "MessagesDatabaseFixture.h"

using namespace ovra::test;

namespace {

class LocalDatabasesRunTest : public AppRunFixture
{
protected:
    void SetUp() override
    {
        AppRunFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_EQ(server.start(), QString());
        const QDateTime now = QDateTime::currentDateTimeUtc();

        // A home folder with a quote in its name, as users have.
        MailDatabaseBuilder mail(homePath(QStringLiteral("O'Brien's mail")), {});
        mail.add({1, QStringLiteral("Can you review the budget plan?"),
                  QStringLiteral("ann@example.org"), QStringLiteral("Ann Example"),
                  now.addSecs(-1800), true, false, true, false, 7, std::nullopt});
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
    }

    ServerProcess server;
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
        QStringLiteral("wait-text Enable iMessage Integration"),
        QStringLiteral("snapshot local-databases-run-01-consent"),
        QStringLiteral("click consentEnable"),
        QStringLiteral("wait-text Allow Contacts Access"),
        QStringLiteral("snapshot local-databases-run-02-contacts"),
        QStringLiteral("click consentEnable"),
        QStringLiteral("wait-text 1 messages stored locally"),
        // Mail: the address book was answered already.
        QStringLiteral("type mailPanel/databasePathField ") + mailPath,
        QStringLiteral("click mailPanel/featureEnableButton"),
        QStringLiteral("wait-text Enable Apple Mail Integration"),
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
        QStringLiteral("quit"),
    };
    expectClean(run(server.url(), server.anonKey(), script));
}

} // namespace
