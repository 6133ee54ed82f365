// The settings screen in a run of the built app against ovra-server and Dovecot: a newcomer
// connects the machine's calendars and a mailbox, then opens Settings from the menu, removes
// the mailbox through the dialog, syncs everything until no row is left syncing, and signs out
// back to the sign-in screen. Screenshots of each step go to the screenshot folder.
#include "AppRunFixture.h"
#include "DovecotServer.h"

using namespace ovra::test;

namespace {

class SettingsRunTest : public ServedRunFixture
{
protected:
    void prepare() override
    {
        const QString error = dovecot.start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_TRUE(QDir().mkpath(calendarsDir() + QStringLiteral("/home")));
    }

    DovecotServer dovecot;
};

TEST_F(SettingsRunTest, RemoveTheMailboxSyncAndSignOutFromSettings)
{
    const QString address = QString::fromUtf8(DovecotServer::kUser);
    const QStringList script{
        // A newcomer with two accounts: this machine's calendars and the mailbox.
        QStringLiteral("click modeSwitch"),
        QStringLiteral("type emailField cleo.lind@example.com"),
        QStringLiteral("type passwordField correct-horse-9"),
        QStringLiteral("type confirmPasswordField correct-horse-9"),
        QStringLiteral("click primaryButton"),
        QStringLiteral("click providerCard_appleCalendar"),
        QStringLiteral("click consentEnable"),
        QStringLiteral("wait accountGroup_appleCalendar"),
        QStringLiteral("click providerCard_imap"),
        QStringLiteral("type imapSheet/emailField ") + address,
        QStringLiteral("click imapSheet/nextButton"),
        QStringLiteral("type imapSheet/passwordField ") +
            QString::fromUtf8(DovecotServer::kPassword),
        QStringLiteral("type imapSheet/hostField 127.0.0.1"),
        QStringLiteral("type imapSheet/portField %1").arg(dovecot.tlsPort()),
        QStringLiteral("click imapSheet/nextButton"),
        QStringLiteral("click imapSheet/trustCertificateButton"),
        QStringLiteral("click imapSheet/doneButton"),
        QStringLiteral("wait accountGroup_imap"),
        QStringLiteral("click continueButton"),
        QStringLiteral("click option_calm"),
        QStringLiteral("click nextButton"),
        QStringLiteral("click option_forget"),
        QStringLiteral("click nextButton"),
        QStringLiteral("click option_nudges"),
        QStringLiteral("click nextButton"),
        QStringLiteral("click welcomeScreen/skipButton"),
        QStringLiteral("wait-gone welcomeScreen"),
        // Menu, then Settings.
        QStringLiteral("click menuButton"),
        QStringLiteral("click navItem_Settings"),
        QStringLiteral("wait settingsScreen"),
        QStringLiteral("wait-text ") + address,
        QStringLiteral("wait-text Calendars on this computer"),
        QStringLiteral("wait-gone syncingStatusIcon"),
        QStringLiteral("snapshot settings-run-01-screen"),
        // The mailbox goes through the dialog.
        QStringLiteral("hover-text ") + address,
        QStringLiteral("click removeButton"),
        QStringLiteral("wait removeAccountDialog"),
        QStringLiteral("snapshot settings-run-02-remove-dialog"),
        QStringLiteral("click confirmRemoveButton"),
        QStringLiteral("wait-no-text ") + address,
        QStringLiteral("wait-text Connect Email (IMAP)"),
        QStringLiteral("snapshot settings-run-03-removed"),
        // Sync Now: the button turns back and no row is left syncing.
        QStringLiteral("click syncNowButton"),
        QStringLiteral("wait-text Sync Now"),
        QStringLiteral("wait-gone syncingStatusIcon"),
        QStringLiteral("wait lastSynced"),
        // The pointer leaves the rows, which show their health again.
        QStringLiteral("hover-text Enable AI Summaries"),
        QStringLiteral("wait statusIcon"),
        QStringLiteral("snapshot settings-run-04-synced"),
        // Sign Out, confirmed, ends at the sign-in screen.
        QStringLiteral("click signOutButton"),
        QStringLiteral("wait signOutDialog"),
        QStringLiteral("snapshot settings-run-05-sign-out"),
        QStringLiteral("click confirmSignOutButton"),
        QStringLiteral("wait modeSwitch"),
        QStringLiteral("wait-gone settingsScreen"),
        QStringLiteral("snapshot settings-run-06-signed-out"),
        QStringLiteral("quit"),
    };
    expectClean(run(server.url(), server.anonKey(), script));
}

} // namespace
