#include "IMAPAccountsSync.h"

#include "Await.h"
#include "IMAPKeychainManager.h"
#include "IMAPSyncError.h"
#include "InMemoryKeychain.h"
#include "Json.h"
#include "LogCapture.h"
#include "ServerFixture.h"
#include "SignedInUser.h"
#include "SupabaseClient.h"
#include "TokenEncryption.h"

#include <gtest/gtest.h>

using ovra::IMAPAccount;
using ovra::IMAPAccountsSync;
using ovra::test::await;
using ovra::test::SignedInUser;

namespace {

const QString kEmail = QStringLiteral("imap-owner@example.com");

struct Machine
{
    Machine(ovra::test::ServerFixture& server,
            SignedInUser::Start start = SignedInUser::Start::SignUp)
        : user(server, kEmail, ovra::Clock::system(), start)
    {}

    QJsonArray rows()
    {
        return await(
            user.client().from("imap_connections").select().eq("user_id", user.id()).execute());
    }

    SignedInUser user;
    ovra::TokenEncryption encryption{ovra::TokenEncryption::Parameters::defaults()};
    ovra::InMemoryKeychain keychainBacking;
    ovra::IMAPKeychainManager keychain{keychainBacking};
    IMAPAccountsSync sync{*user.manager, encryption, keychain};
};

IMAPAccount account(const QString& email)
{
    IMAPAccount a;
    a.id = QUuid::createUuid();
    a.email = email;
    a.provider = ovra::IMAPProvider::fastmail;
    a.imapHost = QStringLiteral("imap.fastmail.com");
    a.security = ovra::IMAPSecurity::tls;
    a.imapPort = 143;
    a.username = email;
    a.status = ovra::IMAPAccountStatus::needsReauth;
    a.createdAt = QDateTime::currentDateTimeUtc();
    return a;
}

class IMAPAccountsSyncTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.isRunning()); }
    ovra::test::ServerFixture server;
};

TEST_F(IMAPAccountsSyncTest, PushedConnectionsComeBackUnderTheirOwnIdsWithTheirPasswords)
{
    Machine first(server);
    const IMAPAccount work = account(QStringLiteral("work@example.org"));
    const IMAPAccount home = account(QStringLiteral("home@example.org"));
    const IMAPAccount damaged = account(QStringLiteral("damaged@example.org"));
    ovra::test::LogCapture logs;
    await(first.sync.pushAccount(home, QStringLiteral("old password")));
    await(first.sync.pushAccount(home, QString::fromUtf8("new pässword")));
    await(first.sync.pushAccount(work, QStringLiteral("work password")));
    await(first.sync.pushAccount(damaged, QStringLiteral("x")));
    ASSERT_EQ(first.rows().size(), 3);
    for (const QString& line : logs.lines())
        EXPECT_FALSE(line.contains("password") || line.contains("work@example.org"));
    await(first.user.client()
              .from("imap_connections")
              .update({{"password_encrypted", "AAAA"}})
              .eq("email", "damaged@example.org")
              .execute());

    Machine second(server, SignedInUser::Start::SignIn);
    const QList<IMAPAccount> restored = await(second.sync.fetchFromCloud());
    ASSERT_EQ(restored.size(), 3);
    QHash<QString, IMAPAccount> byEmail;
    for (const IMAPAccount& a : restored)
        byEmail.insert(a.email, a);
    EXPECT_EQ(byEmail.value("home@example.org").id, home.id);
    EXPECT_EQ(byEmail.value("work@example.org").id, work.id);
    EXPECT_EQ(byEmail.value("work@example.org").imapPort, 143);
    EXPECT_EQ(byEmail.value("work@example.org").security, ovra::IMAPSecurity::tls);
    EXPECT_EQ(byEmail.value("work@example.org").status, ovra::IMAPAccountStatus::needsReauth);
    EXPECT_EQ(ovra::test::await(second.keychain.loadPassword(home.id)),
              QString::fromUtf8("new pässword"));
    EXPECT_EQ(ovra::test::await(second.keychain.loadPassword(work.id)),
              QStringLiteral("work password"));
    EXPECT_THROW(ovra::test::await(second.keychain.loadPassword(damaged.id)), std::exception);
    EXPECT_TRUE(logs.contains("[IMAPSync] Failed to decrypt/store password for d***@example.org"));
}

TEST_F(IMAPAccountsSyncTest, RemovingDeletesTheRowEvenAfterTheAddressWasAddedAgain)
{
    Machine machine(server);
    const IMAPAccount first = account(QStringLiteral("again@example.org"));
    await(machine.sync.pushAccount(first, QStringLiteral("pw")));
    // Removed here while offline, then added again: a new local id for the same address.
    IMAPAccount second = first;
    second.id = QUuid::createUuid();
    await(machine.sync.pushAccount(second, QStringLiteral("pw2")));
    ASSERT_EQ(machine.rows().size(), 1);
    ovra::test::await(machine.keychain.savePassword(QStringLiteral("pw2"), second.id));

    await(machine.sync.removeAccount(second.id));
    EXPECT_TRUE(machine.rows().isEmpty());
    EXPECT_THROW(ovra::test::await(machine.keychain.loadPassword(second.id)), std::exception);
    // Nothing comes back at the next fetch.
    EXPECT_TRUE(await(machine.sync.fetchFromCloud()).isEmpty());
}

TEST_F(IMAPAccountsSyncTest, SignedOutCallsFailBeforeAnyRequest)
{
    Machine machine(server);
    machine.user.signOut();
    const QString expected = QStringLiteral("Not signed in to cloud account");
    ovra::test::LogCapture logs;
    for (auto outcome : {ovra::test::outcomeOf(machine.sync.pushAccount(account("a@b.c"), "pw")),
                         ovra::test::outcomeOf(machine.sync.removeAccount(QUuid::createUuid()))}) {
        const auto error = outcome.errorAs<ovra::IMAPSyncError>();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(QString::fromUtf8(error->what()), expected);
    }
    EXPECT_TRUE(ovra::test::failureOf<ovra::IMAPSyncError>(machine.sync.fetchFromCloud()));
    EXPECT_TRUE(logs.lines().filter("[IMAPSync]").isEmpty());
}

} // namespace
