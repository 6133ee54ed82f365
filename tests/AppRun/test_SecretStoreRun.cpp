// A run of the built app whose secret store is locked at launch, its unlock prompt dismissed: the
// note over the screen says so, and neither the stored sign-in nor the user's data is wiped; once
// the store is unlocked, the next launch signs the user straight back in to their note. The app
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

} // namespace
