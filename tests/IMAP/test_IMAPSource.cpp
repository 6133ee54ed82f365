// IMAPSource: cache freshness, the mapping of messages to signals, and failure statuses.
#include "Await.h"
#include "Clock.h"
#include "FakeIMAPClient.h"
#include "FakeIMAPCloudSync.h"
#include "IMAPAccountManager.h"
#include "IMAPEngineSources.h"
#include "IMAPKeychainManager.h"
#include "IMAPPrinters.h"
#include "IMAPSource.h"
#include "LaterKeychain.h"
#include "NotificationCenter.h"
#include "PersistenceController.h"
#include "SignalSourceError.h"
#include "UserDefaults.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

IMAPEmail email(const QString& id, std::optional<QString> subject, const QString& from,
                int toCount = 1)
{
    IMAPEmail e;
    e.id = id;
    e.subject = std::move(subject);
    e.from = {from, QStringLiteral("Sender")};
    for (int i = 0; i < toCount; ++i)
        e.to.append({QStringLiteral("r%1@x.org").arg(i), std::nullopt});
    e.date = QDateTime(QDate(2026, 12, 13), QTime(8, 0), Qt::UTC);
    e.bodyPreview = QStringLiteral("Hello");
    return e;
}

class IMAPSourceTest : public ::testing::Test
{
protected:
    IMAPSourceTest()
    {
        m_account.id = QUuid::createUuid();
        m_account.email = QStringLiteral("ann@example.org");
        m_account.imapHost = QStringLiteral("imap.example.org");
        m_account.createdAt = m_clock.now();
        test::await(m_keychain.savePassword(QStringLiteral("pw"), m_account.id));
    }

    std::shared_ptr<IMAPSource> source()
    {
        auto s = std::make_shared<IMAPSource>(m_account, m_client, m_keychain, m_defaults, m_clock);
        s->loadCache();
        return s;
    }

    ManualClock m_clock{QDateTime(QDate(2026, 12, 14), QTime(10, 0), Qt::UTC), QTimeZone::utc()};
    LaterKeychain m_backing;
    IMAPKeychainManager m_keychain{m_backing};
    FakeIMAPClient m_client;
    UserDefaults m_defaults{QStringLiteral(":memory:")};
    IMAPAccount m_account;
};

} // namespace

TEST_F(IMAPSourceTest, mapsMessagesToSignals)
{
    auto s = source();
    const Signal plain =
        s->makeSignal(email("9.42", QStringLiteral("Lunch?"), "Bob@Mail.Example.COM"));
    EXPECT_EQ(plain.id(), QStringLiteral("imap:") + m_account.idString() + QStringLiteral(":9.42"));
    EXPECT_EQ(plain.title, QStringLiteral("Lunch?"));
    EXPECT_EQ(plain.participants, QStringList{QStringLiteral("Sender <Bob@Mail.Example.COM>")});
    EXPECT_EQ(plain.senderDomain, QStringLiteral("mail.example.com"));
    EXPECT_TRUE(plain.isDM);
    EXPECT_FALSE(plain.isBulk);
    EXPECT_EQ(plain.accountEmail, m_account.email);
    EXPECT_EQ(plain.sourceId, QStringLiteral("9.42"));

    EXPECT_EQ(s->makeSignal(email("1", std::nullopt, "a@b")).title, QStringLiteral("(No Subject)"));
    EXPECT_EQ(s->makeSignal(email("1", QString(), "a@b")).title, QString());
    EXPECT_FALSE(s->makeSignal(email("1", QString(), "a@b", 2)).isDM);
    EXPECT_FALSE(s->makeSignal(email("1", QString(), "nodomain")).senderDomain);

    struct Case
    {
        const char* subject;
        const char* from;
        bool noise;
    };
    const Case cases[] = {{"An Ideal plan", "a@b.c", true}, // "deal" inside a word
                          {"Weekly DIGEST", "a@b.c", true},
                          {"Hi", "x@noreply.example.com", true}, // marker in the domain
                          {"Hi", "team-news@x.org", true},       // "news@" at the end
                          {"Hi", "ann@x.org", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        const Signal sig =
            s->makeSignal(email("1", QString::fromUtf8(c.subject), QString::fromUtf8(c.from)));
        EXPECT_EQ(sig.isPromotional, c.noise);
        EXPECT_EQ(sig.isBulk, c.noise);
    }
}

TEST_F(IMAPSourceTest, fetchStoresTheCacheAndFreshCacheAnswersAtOnce)
{
    m_client.emails = {email("1.1", QStringLiteral("A"), "a@x.org"),
                       email("1.2", QStringLiteral("B"), "b@x.org")};
    auto first = source();
    const auto fetched = await(first->fetchSignals());
    EXPECT_EQ(fetched.size(), 2);
    EXPECT_EQ(first->syncStatus(), SyncStatus::ok());
    ASSERT_EQ(m_client.fetchSince.size(), 1);
    EXPECT_EQ(m_client.fetchSince[0], m_clock.now().addDays(-3));

    // A new source (the next sync) answers from the stored cache and refreshes behind it.
    m_clock.advance(299);
    m_client.emails = {email("1.3", QStringLiteral("C"), "c@x.org")};
    auto second = source();
    EXPECT_EQ(await(second->fetchSignals()), fetched);
    EXPECT_EQ(second->lastSyncDate(), m_clock.now().addSecs(-299));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_client.fetchSince.size() == 2; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->cachedSignals().size() == 1; }));

    // Stale: fetched again and waited for.
    m_clock.advance(301);
    m_client.emails = {};
    auto third = source();
    EXPECT_EQ(third->cachedSignals().size(), 1);
    EXPECT_TRUE(await(third->fetchSignals()).isEmpty());
    // A fresh but empty cache is not an answer: the next source fetches again.
    auto fourth = source();
    await(fourth->fetchSignals());
    EXPECT_EQ(m_client.fetchSince.size(), 4);
}

TEST_F(IMAPSourceTest, failuresSetTheStatusAndKeepTheCache)
{
    m_client.emails = {email("1.1", QStringLiteral("A"), "a@x.org")};
    await(source()->fetchSignals());
    const auto stored =
        m_defaults.data(QStringLiteral("cachedSignals_imap_") + m_account.idString());
    m_clock.advance(600);

    struct Case
    {
        const char* name;
        IMAPConnectionError error;
        SyncStatus status;
    };
    const Case cases[] = {
        {"wrongPassword", IMAPConnectionError::authenticationFailed("Login failed"),
         SyncStatus::needsReauth()},
        {"timeout", IMAPConnectionError::timeout(), SyncStatus::error("Connection timed out")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_client.fetchError = c.error;
        auto s = source();
        const auto error = failureOf<SignalSourceError>(s->fetchSignals());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), SignalSourceError::Kind::networkError);
        EXPECT_EQ(error->detail(), c.error.errorDescription());
        EXPECT_EQ(s->syncStatus(), c.status);
        EXPECT_EQ(m_defaults.data(QStringLiteral("cachedSignals_imap_") + m_account.idString()),
                  stored);
    }

    m_backing.setFailing(true);
    auto noPassword = source();
    EXPECT_EQ(failureOf<SignalSourceError>(noPassword->fetchSignals()).value().kind(),
              SignalSourceError::Kind::authExpired);
    EXPECT_EQ(noPassword->syncStatus(), SyncStatus::needsReauth());
}

TEST_F(IMAPSourceTest, accountStateIsCheckedBeforeAnyWork)
{
    m_account.status = IMAPAccountStatus::error;
    auto reauth = source();
    EXPECT_EQ(failureOf<SignalSourceError>(reauth->fetchSignals()).value().kind(),
              SignalSourceError::Kind::authExpired);
    EXPECT_EQ(reauth->syncStatus(), SyncStatus::needsReauth());

    m_account.isEnabled = false;
    auto disabled = source();
    EXPECT_EQ(failureOf<SignalSourceError>(disabled->fetchSignals()).value().kind(),
              SignalSourceError::Kind::notConnected);
    EXPECT_EQ(disabled->syncStatus(), SyncStatus::disabled());
    EXPECT_TRUE(m_client.fetchSince.isEmpty());
}

TEST_F(IMAPSourceTest, unreadableCacheCountsAsEmpty)
{
    m_defaults.setData(QStringLiteral("cachedSignals_imap_") + m_account.idString(), "[{\"x\":1}]");
    m_defaults.setDate(QStringLiteral("cachedSignals_imap_") + m_account.idString() +
                           QStringLiteral("_timestamp"),
                       m_clock.now());
    auto s = source();
    EXPECT_TRUE(s->cachedSignals().isEmpty());
    await(s->fetchSignals());
    EXPECT_EQ(m_client.fetchSince.size(), 1);
}

TEST_F(IMAPSourceTest, factoryListsAccountsAndMakesSources)
{
    PersistenceController store(QStringLiteral(":memory:"));
    FakeIMAPCloudSync cloud(m_keychain);
    NotificationCenter center;
    IMAPAccountManager manager(store, m_keychain, m_client, cloud, center, m_defaults);
    const IMAPAccount added = await(manager.addAccount(
        QStringLiteral("ann@example.org"), IMAPProvider::custom, QStringLiteral("h"), 993,
        IMAPSecurity::ssl, QStringLiteral("ann"), QStringLiteral("pw")));
    IMAPEngineSources factory(manager, m_client, m_keychain, m_defaults, m_clock);
    const QList<SourceAccount> accounts = factory.accounts();
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts[0].id, added.idString());
    EXPECT_EQ(accounts[0].email, QStringLiteral("ann@example.org"));
    EXPECT_EQ(accounts[0].status, QStringLiteral("ok"));
    EXPECT_TRUE(accounts[0].isEnabled);
    const auto source = factory.makeSource(accounts[0]);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->sourceType(), SignalSource::imap);
    EXPECT_FALSE(factory.makeSource(SourceAccount{QStringLiteral("gone")}));

    // Switched off and refused by the server: still listed, the status by its case name.
    IMAPAccount refused = added;
    refused.isEnabled = false;
    refused.status = IMAPAccountStatus::needsReauth;
    manager.upsertLocalAccount(refused);
    manager.loadAccounts();
    const QList<SourceAccount> relisted = factory.accounts();
    ASSERT_EQ(relisted.size(), 1);
    EXPECT_FALSE(relisted[0].isEnabled);
    EXPECT_EQ(relisted[0].status, QStringLiteral("needsReauth"));
}

TEST_F(IMAPSourceTest, anAbandonedFetchNeverWritesItsCache)
{
    const QList<IMAPEmail> answer{email("1", QStringLiteral("Secret subject"), "bob@example.org")};
    // The sync gives the fetch up (sign-out) while the password is read, or before the server
    // answers.
    for (const bool atTheServer : {false, true}) {
        SCOPED_TRACE(atTheServer ? "at the server" : "at the password");
        m_client.emails = answer;
        m_client.fetchSince.clear();
        auto s = source();
        auto running = s->fetchSignals();
        if (atTheServer)
            ASSERT_TRUE(QTest::qWaitFor([&] { return !m_client.fetchSince.isEmpty(); }, 5000));
        else
            ASSERT_TRUE(m_client.fetchSince.isEmpty());
        s->abandonFetch();
        ovra::test::await(std::move(running));
        EXPECT_TRUE(m_defaults.keys(QStringLiteral("cachedSignals_")).isEmpty());
        EXPECT_TRUE(s->cachedSignals().isEmpty());
    }

    // A fetch started afterwards caches as usual.
    m_client.emails = answer;
    auto s = source();
    ovra::test::await(s->fetchSignals());
    EXPECT_EQ(s->cachedSignals().size(), 1);
    EXPECT_FALSE(m_defaults.keys(QStringLiteral("cachedSignals_imap_")).isEmpty());
}

namespace {

class IMAPEngineSourcesTest : public IMAPSourceTest
{
protected:
    IMAPEngineSourcesTest()
    {
        m_stored = await(m_manager.addAccount(
            QStringLiteral("ann@example.org"), IMAPProvider::custom, QStringLiteral("h"), 993,
            IMAPSecurity::ssl, QStringLiteral("ann"), QStringLiteral("pw")));
    }

    /// What the engine does at a sync: a source for the account from the factory, fetched.
    QCoro::Task<QList<Signal>> sync()
    {
        const auto source = m_factory.makeSource(SourceAccount{m_stored.idString()});
        co_return co_await source->fetchSignals();
    }

    PersistenceController m_store{QStringLiteral(":memory:")};
    FakeIMAPCloudSync m_cloud{m_keychain};
    NotificationCenter m_center;
    IMAPAccountManager m_manager{m_store, m_keychain, m_client, m_cloud, m_center, m_defaults};
    IMAPEngineSources m_factory{m_manager, m_client, m_keychain, m_defaults, m_clock};
    IMAPAccount m_stored;
};

} // namespace

TEST_F(IMAPEngineSourcesTest, ARefusedPasswordIsTriedOnceAndStoredAsNeedingANewOne)
{
    m_client.fetchError = IMAPConnectionError::authenticationFailed("Login failed");
    for (int i = 0; i < 3; ++i) {
        const auto error = failureOf<SignalSourceError>(sync());
        ASSERT_TRUE(error);
    }
    EXPECT_EQ(m_client.fetchSince.size(), 1);

    m_manager.loadAccounts(); // as stored
    ASSERT_EQ(m_manager.accounts().size(), 1);
    EXPECT_EQ(m_manager.accounts()[0].status, IMAPAccountStatus::needsReauth);
    EXPECT_EQ(m_factory.accounts()[0].status, QStringLiteral("needsReauth"));
}

TEST_F(IMAPEngineSourcesTest, OverlappingSyncsOfOneAccountShareOneLoginAndItsResult)
{
    m_client.emails = {email("1.1", QStringLiteral("A"), "a@x.org")};
    auto first = sync();
    auto second = sync();
    auto third = sync();
    const QList<Signal> one = await(first);
    const QList<Signal> two = await(second);
    const QList<Signal> three = await(third);
    EXPECT_EQ(m_client.fetchSince.size(), 1);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(two, one);
    EXPECT_EQ(three, one);
}
