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
        ASSERT_TRUE(QDir().mkpath(homePath(QStringLiteral("data/contacts"))));
        QFile card(homePath(QStringLiteral("data/contacts/bea.vcf")));
        ASSERT_TRUE(card.open(QIODevice::WriteOnly));
        card.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bea Example\r\nN:Example;Bea;;;\r\n"
                   "TEL;TYPE=CELL:+1 555 123 0002\r\nEND:VCARD\r\n");
    }

    ServerProcess server;
    QString mailPath;
};

TEST_F(LocalDatabasesRunTest, PanelsSetTheFilesAndRequestsFromBothShowInToday)
{
    const QStringList script{
        QStringLiteral("click modeSwitch"),
        QStringLiteral("type emailField dana.lee@example.com"),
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
        QStringLiteral("click menuButton"),
        QStringLiteral("click navItem_Settings"),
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
        QStringLiteral("click menuButton"),
        QStringLiteral("click navItem_Today"),
        QStringLiteral("click refreshButton"),
        QStringLiteral("wait-text Ann Example: Can you review the budget plan?"),
        QStringLiteral("wait-text Request from Bea Example"),
        QStringLiteral("snapshot local-databases-run-04-today"),
        QStringLiteral("quit"),
    };
    expectClean(run(server.url(), server.anonKey(), script));
}

} // namespace
