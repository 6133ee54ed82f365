#include "Await.h"
#include "GoogleFixture.h"
#include "Json.h"
#include "Sqlite.h"

#include <QSignalSpy>

using namespace ovra;
using namespace ovra::test;

namespace {

class GoogleAccountStoreTest : public GoogleFixture
{
protected:
    OAuthTokens tokens(const QString& access)
    {
        return {access, QStringLiteral("r"), clock.now().addSecs(3600), QStringLiteral("Bearer")};
    }

    void cacheSignals(const QUuid& id)
    {
        const QString key = QStringLiteral("cachedSignals_calendar_") + json::uuidString(id);
        defaults.setData(key, "[]");
        defaults.setDate(key + QStringLiteral("_timestamp"), clock.now());
    }

    bool hasCache(const QUuid& id) const
    {
        return !defaults.keys(QStringLiteral("cachedSignals_calendar_") + json::uuidString(id))
                    .isEmpty();
    }

    QUuid insertRawRow(const QString& provider, const QString& status)
    {
        const QUuid id = QUuid::createUuid();
        auto insert = persistence.database().prepare(QStringLiteral(
            "INSERT INTO ConnectedAccountEntity (id, provider, providerUserId, isEnabled, "
            "createdAt, status) VALUES (?, ?, 'raw', 1, 0, ?)"));
        insert.bind(1, json::uuidString(id)).bind(2, provider).bind(3, status);
        insert.run();
        return id;
    }

    qint64 rowCount()
    {
        auto count = persistence.database().prepare(
            QStringLiteral("SELECT COUNT(*) FROM ConnectedAccountEntity"));
        count.step();
        return count.integer(0);
    }

    AccountManager store{persistence, googleKeychain, center, defaults, clock};
};

TEST_F(GoogleAccountStoreTest, ASecondSignInOfTheSameUserUpdatesTheOneAccount)
{
    const GoogleAccount first = test::await(
        store.addOrUpdateAccount(QStringLiteral("sub-1"), QStringLiteral("ann@example.com"),
                                 QStringLiteral("Ann"), tokens(QStringLiteral("a-1"))));
    EXPECT_EQ(first.status, GoogleAccountStatus::ok);
    EXPECT_TRUE(first.isEnabled);
    EXPECT_EQ(first.lastSyncAt, std::nullopt);
    EXPECT_EQ(first.createdAt, clock.now());
    store.updateStatus(first.id, GoogleAccountStatus::needsReauth, QStringLiteral("refused"));

    clock.advance(60);
    const GoogleAccount second = test::await(
        store.addOrUpdateAccount(QStringLiteral("sub-1"), std::nullopt, QStringLiteral("Ann B"),
                                 tokens(QStringLiteral("a-2"))));

    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(second.email, std::nullopt);
    EXPECT_EQ(second.displayName, QStringLiteral("Ann B"));
    EXPECT_EQ(second.status, GoogleAccountStatus::ok);
    EXPECT_EQ(second.statusMessage, std::nullopt);
    EXPECT_EQ(second.createdAt, first.createdAt);
    EXPECT_EQ(store.googleAccounts(), QList<GoogleAccount>{second});
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(googleKeychain.loadTokens(first.id)->accessToken, QStringLiteral("a-2"));
}

// A restore from the cloud and a sign-in can add one Google account at the same time.
TEST_F(GoogleAccountStoreTest, TwoAddsOfOneAccountAtOnceMakeOneRow)
{
    keychain.answersLater = true;
    auto first =
        store.addOrUpdateAccount(QStringLiteral("sub-1"), QStringLiteral("ann@example.com"),
                                 QStringLiteral("Ann"), tokens(QStringLiteral("a-1")));
    auto second =
        store.addOrUpdateAccount(QStringLiteral("sub-1"), QStringLiteral("ann@example.com"),
                                 QStringLiteral("Ann"), tokens(QStringLiteral("a-2")));
    const GoogleAccount a = test::await(std::move(first));
    const GoogleAccount b = test::await(std::move(second));
    keychain.answersLater = false;

    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(store.googleAccounts().size(), 1);
    EXPECT_EQ(keychain.count(QString::fromLatin1(GoogleKeychainManager::kService)), 1)
        << "the tokens of the add that lost stay under an id no row has";
    EXPECT_TRUE(googleKeychain.loadTokens(a.id).has_value());
}

TEST_F(GoogleAccountStoreTest, AccountsComeOldestFirstAndKeepTheirStatusAcrossRestarts)
{
    const GoogleAccount a = test::await(
        store.addOrUpdateAccount(QStringLiteral("sub-a"), {}, {}, tokens(QStringLiteral("a"))));
    clock.advance(10);
    const GoogleAccount b = test::await(
        store.addOrUpdateAccount(QStringLiteral("sub-b"), {}, {}, tokens(QStringLiteral("b"))));
    store.updateStatus(a.id, GoogleAccountStatus::needsReauth, QStringLiteral("refused"));
    clock.advance(10);
    store.updateLastSync(b.id);

    AccountManager restarted{persistence, googleKeychain, center, defaults, clock};

    const QList<GoogleAccount> loaded = restarted.googleAccounts();
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0].id, a.id);
    EXPECT_EQ(loaded[0].status, GoogleAccountStatus::needsReauth);
    EXPECT_EQ(loaded[0].statusMessage, QStringLiteral("refused"));
    EXPECT_EQ(loaded[1].id, b.id);
    EXPECT_EQ(loaded[1].lastSyncAt, clock.now());
    EXPECT_EQ(restarted.enabledAccounts(), loaded);
}

TEST_F(GoogleAccountStoreTest, RowsOfOtherProvidersOrUnknownStatusAreNotLoaded)
{
    insertRawRow(QStringLiteral("slack"), QStringLiteral("ok"));
    insertRawRow(QStringLiteral("google"), QStringLiteral("broken"));
    insertRawRow(QStringLiteral("google"), QStringLiteral("ok"));

    store.loadAccounts();

    ASSERT_EQ(store.googleAccounts().size(), 1);
    EXPECT_EQ(store.googleAccounts().first().providerUserId, QStringLiteral("raw"));
}

TEST_F(GoogleAccountStoreTest, UnchangedReloadsAndUnknownIdsNotifyNobody)
{
    test::await(
        store.addOrUpdateAccount(QStringLiteral("sub-1"), {}, {}, tokens(QStringLiteral("a"))));
    QSignalSpy changed(&store, &AccountManager::googleAccountsChanged);

    store.loadAccounts();
    store.updateStatus(QUuid::createUuid(), GoogleAccountStatus::error, QStringLiteral("x"));
    store.updateLastSync(QUuid::createUuid());

    EXPECT_EQ(changed.count(), 0);
    store.updateStatus(store.googleAccounts().first().id, GoogleAccountStatus::error,
                       QStringLiteral("x"));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(GoogleAccountStoreTest, RemovingAnAccountDeletesTokensRowAndCachedSignals)
{
    const GoogleAccount kept = test::await(
        store.addOrUpdateAccount(QStringLiteral("sub-k"), {}, {}, tokens(QStringLiteral("k"))));
    const GoogleAccount gone = test::await(
        store.addOrUpdateAccount(QStringLiteral("sub-g"), {}, {}, tokens(QStringLiteral("g"))));
    cacheSignals(kept.id);
    cacheSignals(gone.id);
    QSignalSpy posted(&center, &NotificationCenter::posted);

    test::await(store.removeAccount(gone.id));

    EXPECT_EQ(store.googleAccounts(), QList<GoogleAccount>{kept});
    EXPECT_EQ(googleKeychain.loadTokens(gone.id), std::nullopt);
    EXPECT_TRUE(googleKeychain.loadTokens(kept.id));
    EXPECT_FALSE(hasCache(gone.id));
    EXPECT_TRUE(hasCache(kept.id));
    ASSERT_EQ(posted.count(), 1);
    EXPECT_EQ(posted[0][0].toString(), QStringLiteral("accountDidRemove"));
    EXPECT_EQ(posted[0][1].value<QUuid>(), gone.id);

    // An id without a row still clears its tokens and is announced.
    const QUuid orphan = QUuid::createUuid();
    test::await(googleKeychain.saveTokens(tokens(QStringLiteral("o")), orphan));
    test::await(store.removeAccount(orphan));
    EXPECT_EQ(googleKeychain.loadTokens(orphan), std::nullopt);
    EXPECT_EQ(posted.count(), 2);
}

TEST_F(GoogleAccountStoreTest, SignOutWipesEveryRowTheirTokensAndCaches)
{
    const GoogleAccount a = test::await(
        store.addOrUpdateAccount(QStringLiteral("sub-a"), {}, {}, tokens(QStringLiteral("a"))));
    cacheSignals(a.id);
    insertRawRow(QStringLiteral("slack"), QStringLiteral("ok"));
    // A row that does not load still has tokens in the keychain.
    const QUuid broken = insertRawRow(QStringLiteral("google"), QStringLiteral("broken"));
    test::await(googleKeychain.saveTokens(tokens(QStringLiteral("b")), broken));
    QSignalSpy posted(&center, &NotificationCenter::posted);

    EXPECT_TRUE(test::await(store.removeAllLocalAccounts()));

    EXPECT_TRUE(store.googleAccounts().isEmpty());
    EXPECT_EQ(rowCount(), 0);
    EXPECT_EQ(googleKeychain.loadTokens(a.id), std::nullopt);
    EXPECT_EQ(googleKeychain.loadTokens(broken), std::nullopt);
    EXPECT_FALSE(hasCache(a.id));
    EXPECT_EQ(posted.count(), 0);
}

// The secret store refuses to remove the tokens: the wipe says so, and the next one removes
// them although their rows are gone.
TEST_F(GoogleAccountStoreTest, TokensTheStoreKeptAtSignOutGoWithTheNextWipe)
{
    const GoogleAccount a = test::await(
        store.addOrUpdateAccount(QStringLiteral("sub-a"), {}, {}, tokens(QStringLiteral("a"))));
    keychain.setFailing(true);
    EXPECT_FALSE(test::await(store.removeAllLocalAccounts()));
    keychain.setFailing(false);
    EXPECT_TRUE(store.googleAccounts().isEmpty());
    EXPECT_EQ(rowCount(), 0);
    ASSERT_TRUE(googleKeychain.loadTokens(a.id).has_value());

    EXPECT_TRUE(test::await(store.removeAllLocalAccounts()));
    EXPECT_EQ(googleKeychain.loadTokens(a.id), std::nullopt);
}

} // namespace
