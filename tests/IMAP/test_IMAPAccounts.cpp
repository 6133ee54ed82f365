// Account records, the provider table, the password store and the account manager over an
// in-memory store, keychain and back end.
#include "Await.h"
#include "FakeIMAPClient.h"
#include "FakeIMAPCloudSync.h"
#include "IMAPAccountManager.h"
#include "IMAPKeychainError.h"
#include "IMAPKeychainManager.h"
#include "IMAPPrinters.h"
#include "InMemoryKeychain.h"
#include "Json.h"
#include "LogCapture.h"
#include "NotificationCenter.h"
#include "PersistenceController.h"
#include "Sqlite.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

TEST(IMAPProvider, detection)
{
    const std::pair<const char*, IMAPProvider> cases[] = {
        {"someone@gmail.com", IMAPProvider::gmail},
        {"Someone@GoogleMail.COM", IMAPProvider::gmail},
        {"a@b@hotmail.com", IMAPProvider::outlook},
        {"proton.me", IMAPProvider::protonmail},
        {"x@mail.gmail.com", IMAPProvider::custom},
        {"x@gmail.com ", IMAPProvider::custom},
        {"x@example.org", IMAPProvider::custom},
        {"", IMAPProvider::custom},
        {"@@", IMAPProvider::custom},
    };
    for (const auto& [email, expected] : cases) {
        SCOPED_TRACE(email);
        EXPECT_EQ(imapProvider::detect(QString::fromUtf8(email)), expected);
    }
    int domains = 0;
    QStringList seen;
    for (IMAPProvider p : imapProvider::allCases()) {
        domains += imapProvider::domains(p).size();
        for (const QString& d : imapProvider::domains(p)) {
            EXPECT_FALSE(seen.contains(d)) << d.toStdString();
            seen.append(d);
        }
    }
    EXPECT_EQ(domains, 35);
    EXPECT_FALSE(imapProvider::appPasswordInstructions(IMAPProvider::outlook));
    EXPECT_TRUE(imapProvider::appPasswordInstructions(IMAPProvider::protonmail)
                    ->title.contains(QStringLiteral("Bridge")));
}

TEST(IMAPAccount, jsonRoundTripAndStrictEnums)
{
    IMAPAccount a;
    a.id = QUuid::createUuid();
    a.email = QStringLiteral("ann@example.org");
    a.provider = IMAPProvider::fastmail;
    a.imapHost = QStringLiteral("imap.fastmail.com");
    a.security = IMAPSecurity::tls;
    a.username = QStringLiteral("ann");
    a.status = IMAPAccountStatus::needsReauth;
    a.lastSyncAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    a.createdAt = QDateTime::fromMSecsSinceEpoch(1'600'000'000'000, Qt::UTC);
    const QJsonObject json = a.toJson();
    EXPECT_EQ(json.value("status").toString(), QStringLiteral("needs_reauth"));
    EXPECT_EQ(json.value("id").toString(), a.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_FALSE(json.contains("displayName"));
    EXPECT_EQ(IMAPAccount::fromJson(json), a);

    QJsonObject bad = json;
    bad.insert("status", "needsReauth");
    EXPECT_THROW(IMAPAccount::fromJson(bad), DecodeError);
    EXPECT_EQ(IMAPEmailAddress({"a@b.c", QString()}).formatted(), QStringLiteral("a@b.c"));
    EXPECT_EQ(IMAPEmailAddress({"a@b.c", QStringLiteral("A")}).formatted(),
              QStringLiteral("A <a@b.c>"));
}

TEST(IMAPEmailAddress, jsonKeysAndAbsentName)
{
    const IMAPEmailAddress named{QStringLiteral("a@b.c"), QStringLiteral("Ann")};
    EXPECT_EQ(named.toJson(), (QJsonObject{{"email", "a@b.c"}, {"name", "Ann"}}));
    EXPECT_EQ(IMAPEmailAddress::fromJson(named.toJson()), named);
    const IMAPEmailAddress bare{QStringLiteral("a@b.c"), std::nullopt};
    EXPECT_EQ(bare.toJson(), (QJsonObject{{"email", "a@b.c"}}));
    EXPECT_EQ(IMAPEmailAddress::fromJson({{"email", "a@b.c"}, {"name", QJsonValue::Null}}), bare);
    EXPECT_THROW(IMAPEmailAddress::fromJson({{"name", "Ann"}}), DecodeError);
}

TEST(IMAPKeychainManager, passwordsPerAccount)
{
    InMemoryKeychain keychain;
    IMAPKeychainManager store(keychain);
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    keychain.save(QStringLiteral("com.ovra.other"), QStringLiteral("x"), "keep");

    test::await(store.savePassword(QStringLiteral("first"), a));
    test::await(store.savePassword(QStringLiteral("päss wörd"), a));
    test::await(store.savePassword(QString(), b));
    EXPECT_EQ(test::await(store.loadPassword(a)), QStringLiteral("päss wörd"));
    EXPECT_EQ(test::await(store.loadPassword(b)), QString());
    EXPECT_EQ(
        keychain.load(QStringLiteral("com.ovra.imap"),
                      QStringLiteral("imap:") + json::uuidString(a) + QStringLiteral(":password")),
        QByteArray("p\xc3\xa4ss w\xc3\xb6rd"));

    EXPECT_TRUE(test::await(store.deleteAllPasswords()));
    try {
        test::await(store.loadPassword(a));
        ADD_FAILURE();
    } catch (const IMAPKeychainError& e) {
        EXPECT_EQ(e.errorDescription(), QStringLiteral("Password not found in Keychain"));
    }
    EXPECT_EQ(keychain.load(QStringLiteral("com.ovra.other"), QStringLiteral("x")), "keep");
    EXPECT_NO_THROW(test::await(store.deletePassword(a))); // missing item is fine

    keychain.setFailing(true);
    try {
        test::await(store.savePassword(QStringLiteral("x"), a));
        ADD_FAILURE();
    } catch (const IMAPKeychainError& e) {
        EXPECT_EQ(e.kind(), IMAPKeychainError::Kind::saveFailed);
        EXPECT_TRUE(e.errorDescription().endsWith(QStringLiteral("(status: -1)")));
    }
    EXPECT_NO_THROW(test::await(store.deletePassword(a)));
    EXPECT_FALSE(test::await(store.deleteAllPasswords())) << "the store refused";
}

namespace {

class IMAPAccountManagerTest : public ::testing::Test
{
protected:
    IMAPAccountManagerTest()
    {
        QObject::connect(&m_center, &NotificationCenter::posted, &m_context,
                         [this](const QString& name, const QVariant& payload) {
                             m_posted.append({name, payload});
                         });
    }

    std::unique_ptr<IMAPAccountManager> makeManager()
    {
        return std::make_unique<IMAPAccountManager>(m_store, m_keychain, m_client, m_cloud,
                                                    m_center, m_defaults);
    }

    Outcome<IMAPAccount> add(IMAPAccountManager& m, const QString& email)
    {
        return outcomeOf(m.addAccount(email, IMAPProvider::custom,
                                      QStringLiteral("imap.example.org"), 993, IMAPSecurity::ssl,
                                      email, QStringLiteral("pw")));
    }

    QStringList postedNames() const
    {
        QStringList out;
        for (const auto& p : m_posted)
            out.append(p.first);
        return out;
    }

    void insertRawRow(const QString& provider, const QString& security, const QString& status,
                      std::optional<qint64> createdAt, const QString& email)
    {
        auto s = m_store.database().prepare(QStringLiteral(
            "INSERT INTO IMAPAccountEntity (id, email, provider, imapHost, imapPort, "
            "imapSecurity, username, isEnabled, status, createdAt) VALUES (?, ?, ?, 'h', 993, ?, "
            "'u', 1, ?, ?)"));
        s.bind(1, json::uuidString(QUuid::createUuid()))
            .bind(2, email)
            .bind(3, provider)
            .bind(4, security)
            .bind(5, status)
            .bind(6, createdAt);
        s.run();
    }

    PersistenceController m_store{QStringLiteral(":memory:")};
    InMemoryKeychain m_keychainBacking;
    IMAPKeychainManager m_keychain{m_keychainBacking};
    FakeIMAPClient m_client;
    FakeIMAPCloudSync m_cloud{m_keychain};
    NotificationCenter m_center;
    UserDefaults m_defaults{QStringLiteral(":memory:")};
    QObject m_context;
    QList<std::pair<QString, QVariant>> m_posted;
};

} // namespace

TEST_F(IMAPAccountManagerTest, rowsLoadOldestFirstWithLenientEnums)
{
    insertRawRow("nonsense", "starttls", "weird", 3000, "c@x");
    insertRawRow("gmail", "tls", "error", 1000, "a@x");
    insertRawRow("gmail", "ssl", "ok", std::nullopt, "no-created-at@x");
    auto manager = makeManager();
    ASSERT_EQ(manager->accounts().size(), 2);
    const IMAPAccount& a = manager->accounts()[0];
    EXPECT_EQ(a.email, QStringLiteral("a@x"));
    EXPECT_EQ(a.security, IMAPSecurity::tls);
    EXPECT_EQ(a.status, IMAPAccountStatus::error);
    const IMAPAccount& c = manager->accounts()[1];
    EXPECT_EQ(c.provider, IMAPProvider::custom);
    EXPECT_EQ(c.security, IMAPSecurity::ssl);
    EXPECT_EQ(c.status, IMAPAccountStatus::ok);
}

TEST_F(IMAPAccountManagerTest, addStoresEverythingAndSurvivesABackEndFailure)
{
    auto manager = makeManager();
    m_cloud.failing = true;
    LogCapture log;
    const auto added = add(*manager, QStringLiteral("ann@example.org"));
    ASSERT_TRUE(added.value) << "add failed";
    EXPECT_EQ(test::await(m_keychain.loadPassword(added.value->id)), QStringLiteral("pw"));
    EXPECT_TRUE(
        log.contains(QStringLiteral("[IMAPAccountManager] Failed to sync account to cloud")));
    EXPECT_FALSE(log.contains(QStringLiteral("pw\"")));
    ASSERT_EQ(manager->accounts().size(), 1);
    EXPECT_EQ(manager->accounts()[0], *added.value);
    EXPECT_EQ(postedNames(), (QStringList{QStringLiteral("imapAccountDidAdd"),
                                          QStringLiteral("imapAccountsDidChange")}));
    EXPECT_EQ(m_posted[0].second.value<IMAPAccount>().id, added.value->id);

    // A second manager over the same store sees the account.
    EXPECT_EQ(makeManager()->accounts(), manager->accounts());
}

TEST_F(IMAPAccountManagerTest, ownAddressesOfEveryAccount)
{
    auto manager = makeManager();
    EXPECT_TRUE(manager->ownAddresses().isEmpty());
    ASSERT_TRUE(add(*manager, QStringLiteral(" Ann@Example.org")).value);
    ASSERT_TRUE(add(*manager, QStringLiteral("bob@example.org")).value);
    IMAPAccount disabled = manager->accounts()[1];
    disabled.isEnabled = false;
    manager->upsertLocalAccount(disabled);
    manager->loadAccounts();
    ASSERT_FALSE(manager->accounts()[1].isEnabled);
    EXPECT_EQ(manager->ownAddresses(), (QSet<QString>{QStringLiteral("ann@example.org"),
                                                      QStringLiteral("bob@example.org")}));
}

TEST_F(IMAPAccountManagerTest, refusedAddStoresNothing)
{
    auto manager = makeManager();
    m_client.testResults = {failedTest(IMAPConnectionError::timeout())};
    const auto refused = add(*manager, QStringLiteral("ann@example.org"));
    EXPECT_EQ(refused.errorAs<IMAPConnectionError>(), IMAPConnectionError::timeout());

    m_client.testResults = {IMAPConnectionResult{true}};
    m_keychainBacking.setFailing(true);
    const auto noKeychain = add(*manager, QStringLiteral("ann@example.org"));
    EXPECT_TRUE(noKeychain.errorAs<IMAPKeychainError>());

    EXPECT_TRUE(manager->accounts().isEmpty());
    EXPECT_TRUE(m_cloud.remote.isEmpty());
    EXPECT_TRUE(m_posted.isEmpty());

    // The row cannot be written: the add fails and the password it stored first goes too.
    m_keychainBacking.setFailing(false);
    m_store.database().exec(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON IMAPAccountEntity BEGIN SELECT RAISE(ABORT, "
        "'disk full'); END"));
    LogCapture log;
    const auto noRow = add(*manager, QStringLiteral("ann@example.org"));
    EXPECT_TRUE(noRow.errorAs<SqliteError>());
    const QStringList saved = log.lines().filter(QStringLiteral("Saved password for account: "));
    ASSERT_EQ(saved.size(), 1);
    const QString id = saved.first().section(QStringLiteral(": "), -1);
    EXPECT_FALSE(
        m_keychainBacking.load(QStringLiteral("com.ovra.imap"),
                               QStringLiteral("imap:") + id + QStringLiteral(":password")));
    EXPECT_TRUE(m_cloud.remote.isEmpty());
    EXPECT_TRUE(m_posted.isEmpty());
}

TEST_F(IMAPAccountManagerTest, anAddWhoseUploadOutlivesTheSessionAnnouncesNothing)
{
    auto manager = makeManager();
    // The user signs out while the new account goes up; the sign-out's wipe runs at once.
    m_cloud.onPush = [&] {
        m_cloud.scope.end();
        test::await(manager->removeAllAccounts());
    };
    const auto added = add(*manager, QStringLiteral("ann@example.org"));
    EXPECT_FALSE(added.value) << "reported as added after sign-out";
    EXPECT_TRUE(manager->accounts().isEmpty());
    EXPECT_TRUE(m_posted.isEmpty());
}

TEST_F(IMAPAccountManagerTest, removeAndRestore)
{
    auto manager = makeManager();
    const IMAPAccount kept = *add(*manager, QStringLiteral("a@example.org")).value;
    const IMAPAccount gone = *add(*manager, QStringLiteral("b@example.org")).value;
    m_posted.clear();

    const auto cache = [](const IMAPAccount& a) {
        return QStringLiteral("cachedSignals_imap_") + a.idString();
    };
    for (const IMAPAccount& a : {kept, gone}) {
        m_defaults.setData(cache(a), "[]");
        m_defaults.setDate(cache(a) + QStringLiteral("_timestamp"), QDateTime::currentDateTime());
    }
    await(manager->removeAccount(gone.id));
    EXPECT_EQ(manager->accounts(), QList<IMAPAccount>{kept});
    EXPECT_EQ(m_defaults.keys(QStringLiteral("cachedSignals_")).size(), 2);
    EXPECT_TRUE(m_defaults.keys(cache(gone)).isEmpty());
    EXPECT_THROW(test::await(m_keychain.loadPassword(gone.id)), IMAPKeychainError);
    EXPECT_EQ(m_cloud.removed, QList<QUuid>{gone.id});
    EXPECT_EQ(postedNames(), (QStringList{QStringLiteral("imapAccountDidRemove"),
                                          QStringLiteral("imapAccountsDidChange")}));

    // Restore: the back end returns a changed copy of `kept` and one unknown account.
    IMAPAccount changed = kept;
    changed.displayName = QStringLiteral("Work");
    changed.isEnabled = false;
    IMAPAccount other = kept;
    other.id = QUuid::createUuid();
    other.email = QStringLiteral("c@example.org");
    other.createdAt = kept.createdAt.addSecs(60);
    m_cloud.remote = {changed, other};
    LogCapture log;
    await(manager->syncFromCloud());
    EXPECT_EQ(manager->accounts(), (QList<IMAPAccount>{changed, other}));
    EXPECT_EQ(manager->enabledAccounts(), QList<IMAPAccount>{other});
    EXPECT_TRUE(log.contains(QStringLiteral("[IMAPAccountManager] Synced 2 accounts from cloud")));

    // The back end's copy of an address added here under another id replaces the local one.
    IMAPAccount sameAddress = other;
    sameAddress.id = QUuid::createUuid();
    sameAddress.email = QStringLiteral("C@Example.org");
    m_cloud.remote = {sameAddress};
    await(manager->syncFromCloud());
    EXPECT_EQ(manager->accounts(), (QList<IMAPAccount>{changed, sameAddress}));
    m_cloud.remote = {changed, other};
    await(manager->syncFromCloud());

    m_cloud.failing = true;
    await(manager->syncFromCloud());
    EXPECT_EQ(manager->lastError(), QStringLiteral("Network error: unreachable"));
    EXPECT_FALSE(manager->isLoading());
    EXPECT_EQ(manager->accounts().size(), 2);
}

TEST_F(IMAPAccountManagerTest, aRestoredCopyWhosePasswordDidNotDecryptKeepsTheLocalOne)
{
    auto manager = makeManager();
    const IMAPAccount decrypts = *add(*manager, QStringLiteral("a@example.org")).value;
    const IMAPAccount fails = *add(*manager, QStringLiteral("b@example.org")).value;
    // Another machine's rows for both addresses; only the first one's password decrypts here.
    IMAPAccount first = decrypts;
    first.id = QUuid::createUuid();
    IMAPAccount second = fails;
    second.id = QUuid::createUuid();
    m_cloud.remote = {first, second};
    m_cloud.passwords = {{first.id, QStringLiteral("cloud pw")}};

    await(manager->syncFromCloud());
    EXPECT_EQ(manager->accounts(), (QList<IMAPAccount>{first, second}));
    EXPECT_EQ(test::await(m_keychain.loadPassword(first.id)), QStringLiteral("cloud pw"));
    EXPECT_EQ(test::await(m_keychain.loadPassword(second.id)), QStringLiteral("pw"));
    for (const IMAPAccount& replaced : {decrypts, fails})
        EXPECT_THROW(test::await(m_keychain.loadPassword(replaced.id)), IMAPKeychainError);
}

TEST_F(IMAPAccountManagerTest, signOutWipe)
{
    auto manager = makeManager();
    const IMAPAccount a = *add(*manager, QStringLiteral("a@example.org")).value;
    m_posted.clear();
    m_defaults.setData(QStringLiteral("cachedSignals_imap_") + a.idString(), "[]");
    m_defaults.setData(QStringLiteral("cachedSignals_appleCalendar"), "[]");
    test::await(manager->removeAllAccounts());
    EXPECT_EQ(m_defaults.keys(QStringLiteral("cachedSignals_")),
              QStringList{QStringLiteral("cachedSignals_appleCalendar")});
    EXPECT_TRUE(manager->accounts().isEmpty());
    EXPECT_TRUE(makeManager()->accounts().isEmpty());
    EXPECT_THROW(test::await(m_keychain.loadPassword(a.id)), IMAPKeychainError);
    EXPECT_EQ(m_cloud.clearCount, 1);
    EXPECT_TRUE(m_posted.isEmpty());
}
