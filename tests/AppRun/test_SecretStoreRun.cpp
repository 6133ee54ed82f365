// A run of the built app whose secret store is locked at launch, its unlock prompt dismissed: the
// note over the screen says so, and neither the stored sign-in nor the user's data is wiped; once
// the store is unlocked, the next launch signs the user straight back in to their note. Another
// user who signs up meanwhile finds nothing of the first user's connected, and the first user
// finds this machine's calendars and reminders connected again at their next sign-in. The app
// uses a keyring of its own, so locking it holds no test beside this one. Screenshots go to the
// screenshot folder (light and dark).
#include "AppRunFixture.h"

#include "PrivateKeyring.h"
#include "ReminderStore.h"
#include "SupabaseKeychainStorage.h"
#include "UserDefaults.h"

using namespace ovra;
using namespace ovra::test;

namespace {

const QString kLockedOutItem = QStringLiteral("Roadmap review with Ida");
const QString kLockedOutNote = QStringLiteral("Ask about the hiring plan");

class SecretStoreRunTest : public ServedRunFixture
{
protected:
    void prepare() override
    {
        ASSERT_TRUE(keyring.start()) << "no private keyring";
        setAppEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), keyring.address);
        writeCalendarEvent(QStringLiteral("numbers"), kLockedOutItem,
                           QDateTime::currentDateTime().addSecs(3600), 30);
    }

    /// The users' data folders the runs have made.
    QStringList userFolders() const
    {
        return QDir(homePath(QStringLiteral("data/Ovra/users")))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    /// The notes kept in the data folder of `user`, as stored.
    QByteArray storedNotes(const QString& user) const
    {
        const QString path =
            homePath(QStringLiteral("data/Ovra/users/%1/defaults.sqlite").arg(user));
        if (!QFile::exists(path))
            return {};
        UserDefaults defaults(path);
        return defaults.data(ReminderStore::kNotesKey).value_or(QByteArray());
    }

    PrivateKeyring keyring;
};

TEST_F(SecretStoreRunTest, ALockedStoreAtLaunchIsToldAndWipesNothing)
{
    QStringList script = signUpWithCalendars(QStringLiteral("nora.lind@example.com"));
    script += {QStringLiteral("click-text ") + kLockedOutItem,
               QStringLiteral("wait noteField"),
               QStringLiteral("type noteField ") + kLockedOutNote,
               QStringLiteral("click noteSend"),
               QStringLiteral("wait existingNote"),
               QStringLiteral("quit")};
    expectClean(run(server.url(), server.anonKey(), script));
    const QStringList users = userFolders();
    ASSERT_EQ(users.size(), 1);
    ASSERT_TRUE(storedNotes(users.first()).contains(kLockedOutNote.toUtf8()));

    ASSERT_TRUE(keyring.lockDefaultCollection());
    const int sessionItems = keyring.lockedItems(SupabaseKeychainStorage::kService);
    ASSERT_GT(sessionItems, 0) << "the session was not stored";

    // The gate goes on to the sign-in screen, the note above it.
    script = {QStringLiteral("wait secretStoreBanner"),
              QStringLiteral("wait-text Ovra could not read your keyring"),
              QStringLiteral("wait-text Your saved sign-in is kept there, and nothing on this "
                             "computer was removed. Unlock your keyring, then try again."),
              QStringLiteral("wait secretStoreRetryButton"),
              QStringLiteral("wait modeSwitch"),
              QStringLiteral("snapshot secret-store-run-locked"),
              QStringLiteral("quit")};
    expectClean(run(server.url(), server.anonKey(), script));
    EXPECT_EQ(userFolders(), users);
    EXPECT_TRUE(storedNotes(users.first()).contains(kLockedOutNote.toUtf8()));
    EXPECT_EQ(keyring.lockedItems(SupabaseKeychainStorage::kService), sessionItems);

    ASSERT_TRUE(keyring.unlockByRestart());
    script = {QStringLiteral("wait welcomeScreen"),
              QStringLiteral("click welcomeScreen/skipButton"),
              QStringLiteral("wait-gone welcomeScreen"), QStringLiteral("wait todayList"),
              QStringLiteral("wait-gone secretStoreBanner")};
    script += go(QStringLiteral("Notes"));
    script += {QStringLiteral("wait noteCard"), QStringLiteral("wait-text ") + kLockedOutItem,
               QStringLiteral("snapshot secret-store-run-unlocked"), QStringLiteral("quit")};
    expectClean(run(server.url(), server.anonKey(), script));
}

// The first user's stored sign-in cannot be read (the keyring is locked) when another user signs
// up on the machine: the wipe at that sign-up disconnects this machine's calendars and reminders,
// which the first user had connected, so the other user finds neither. Once the other user has
// signed out, the first user signs in and finds both connected again, and their calendar's item
// on Today.
TEST_F(SecretStoreRunTest, MachineSourcesComeBackAfterAnotherUsersSignUpOverALockedStore)
{
    QStringList script{QStringLiteral("click modeSwitch"),
                       QStringLiteral("type emailField ida.berg@example.com"),
                       QStringLiteral("type passwordField correct-horse-9"),
                       QStringLiteral("type confirmPasswordField correct-horse-9"),
                       QStringLiteral("click primaryButton"),
                       QStringLiteral("wait connectAccounts"),
                       QStringLiteral("click providerCard_appleCalendar"),
                       QStringLiteral("click consentEnable"),
                       QStringLiteral("wait accountGroup_appleCalendar"),
                       QStringLiteral("click providerCard_appleReminders"),
                       QStringLiteral("click consentEnable"),
                       QStringLiteral("wait accountGroup_appleReminders")};
    script += finishOnboarding();
    script += {QStringLiteral("quit")};
    expectClean(run(server.url(), server.anonKey(), script));

    ASSERT_TRUE(keyring.lockDefaultCollection());
    script = {QStringLiteral("wait secretStoreBanner"), QStringLiteral("wait modeSwitch"),
              QStringLiteral("click modeSwitch"),
              QStringLiteral("type emailField jon.falk@example.com"),
              QStringLiteral("type passwordField correct-horse-9"),
              QStringLiteral("type confirmPasswordField correct-horse-9"),
              QStringLiteral("click primaryButton"), QStringLiteral("wait connectAccounts"),
              QStringLiteral("wait-text 0 connected accounts"),
              QStringLiteral("snapshot secret-store-run-other-user-finds-nothing-connected"),
              // The calendars, to go on; the machine's consent stands.
              QStringLiteral("click providerCard_appleCalendar"),
              QStringLiteral("wait accountGroup_appleCalendar")};
    script += finishOnboarding();
    script += go(QStringLiteral("Settings"));
    script += {QStringLiteral("wait settingsScreen"),
               QStringLiteral("wait-text Connect Reminders"),
               QStringLiteral("snapshot secret-store-run-other-user-settings"),
               QStringLiteral("click signOutButton"),
               QStringLiteral("wait signOutDialog"),
               QStringLiteral("click confirmSignOutButton"),
               QStringLiteral("wait modeSwitch"),
               QStringLiteral("type emailField ida.berg@example.com"),
               QStringLiteral("type passwordField correct-horse-9"),
               QStringLiteral("click primaryButton"),
               QStringLiteral("wait todayList"),
               QStringLiteral("wait-text ") + kLockedOutItem,
               QStringLiteral("snapshot secret-store-run-first-user-back")};
    script += go(QStringLiteral("Settings"));
    script += {QStringLiteral("wait settingsScreen"),
               QStringLiteral("wait-text Calendars on this computer"),
               QStringLiteral("wait-text Reminders on this computer"),
               QStringLiteral("absent-text Connect Reminders"),
               QStringLiteral("absent-text Connect Calendar"),
               QStringLiteral("snapshot secret-store-run-first-user-settings"),
               QStringLiteral("quit")};
    expectClean(run(server.url(), server.anonKey(), script));
}

} // namespace
