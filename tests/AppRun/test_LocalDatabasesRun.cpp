// A run of the built app with the Mail and Messages databases of this machine switched on:
// a request from each shows in Today. Screenshots go to the screenshot folder.
#include "AppRunFixture.h"
#include "MailDatabaseFixture.h"
#include "MessagesDatabaseFixture.h"
#include "UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>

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
        MessagesDatabaseBuilder messages(homePath(QStringLiteral("chat.db")));
        const qint64 chat =
            messages.addChat(QStringLiteral("chat-bea"), {QStringLiteral("+15551230002")});
        messages.addMessage(1, QStringLiteral("could you send me the slides before noon?"),
                            MessagesDatabaseBuilder::nanoseconds(now.addSecs(-600)),
                            QStringLiteral("+15551230002"), {chat});

        // What the two panels leave behind once the user set the files and agreed.
        ASSERT_TRUE(QDir().mkpath(homePath(QStringLiteral("data/Ovra"))));
        ovra::UserDefaults defaults(homePath(QStringLiteral("data/Ovra/defaults.sqlite")));
        const QByteArray enabled = QJsonDocument(QJsonObject{
                                                     {QStringLiteral("isEnabled"), true},
                                                     {QStringLiteral("hasUserConsent"), true},
                                                     {QStringLiteral("messageCount"), 0},
                                                     {QStringLiteral("totalMessageCount"), 0},
                                                 })
                                       .toJson();
        defaults.setString(QStringLiteral("appleMailDatabasePath"), mail.envelopePath());
        defaults.setData(QStringLiteral("appleMailSyncState_v1"), enabled);
        defaults.setString(QStringLiteral("messagesDatabasePath"),
                           homePath(QStringLiteral("chat.db")));
        defaults.setData(QStringLiteral("ovra_messages_sync_state"), enabled);
    }

    ServerProcess server;
};

TEST_F(LocalDatabasesRunTest, RequestsFromMailAndMessagesShowInToday)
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
        QStringLiteral("wait todayList"),
        QStringLiteral("click refreshButton"),
        QStringLiteral("wait-text Ann Example: Can you review the budget plan?"),
        QStringLiteral("wait-text Request from +15551230002"),
        QStringLiteral("snapshot local-databases-run-today"),
        QStringLiteral("quit"),
    };
    expectClean(run(server.url(), server.anonKey(), script));
}

} // namespace
