// The Google rows of the accounts list, read from the account store and removed through it.
#include "AccountManager.h"
#include "AccountsViewModel.h"
#include "Await.h"
#include "Clock.h"
#include "GoogleAccountsProvider.h"
#include "GoogleAuthConfig.h"
#include "GoogleAuthManager.h"
#include "GoogleKeychainManager.h"
#include "GoogleTokenClient.h"
#include "HttpClient.h"
#include "InMemoryKeychain.h"
#include "KeychainManager.h"
#include "NotificationCenter.h"
#include "PersistenceController.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

class GoogleAccountsProviderTest : public ::testing::Test
{
protected:
    ManualClock clock;
    QNetworkAccessManager network;
    HttpClient http{&network};
    // Nothing here reaches an endpoint.
    GoogleAuthConfig config{
        GoogleAuthConfig::endpointsAt(QUrl(QStringLiteral("http://127.0.0.1:9")),
                                      QUrl(QStringLiteral("http://127.0.0.1:9"))),
        [](const QString&) { return std::optional<QString>(); }};
    GoogleTokenClient tokens{http, config, clock};
    InMemoryKeychain keychain;
    GoogleKeychainManager googleKeychain{keychain, tokens};
    KeychainManager singleUser{keychain};
    PersistenceController persistence{QStringLiteral(":memory:")};
    UserDefaults defaults{QStringLiteral(":memory:")};
    NotificationCenter center;
    AccountManager accounts{persistence, googleKeychain, center, defaults, clock};
    GoogleAuthManager auth{
        config, tokens, singleUser, accounts, center, clock, [](const QUrl&) { return true; }};
    GoogleAccountsProvider provider{accounts, auth};
    AccountsViewModel model{AccountManagers{.google = &provider}, center, clock,
                            [](const QString&, const QMap<QString, QString>&) {}};
};

TEST_F(GoogleAccountsProviderTest, RowsCarryStatusAndLeaveWithTheirAccount)
{
    const OAuthTokens set{QStringLiteral("a"), QStringLiteral("r"), clock.now().addSecs(3600),
                          QStringLiteral("Bearer")};
    const GoogleAccount ann = test::await(accounts.addOrUpdateAccount(
        QStringLiteral("1"), QStringLiteral("ann@example.com"), {}, set));
    const GoogleAccount bo = test::await(
        accounts.addOrUpdateAccount(QStringLiteral("2"), {}, QStringLiteral("Bo"), set));
    accounts.updateStatus(bo.id, GoogleAccountStatus::needsReauth);
    model.loadConnectedAccounts();

    const QList<ConnectedAccount> rows = model.connectedAccounts();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].email, QStringLiteral("ann@example.com"));
    EXPECT_EQ(rows[0].status, GoogleAccountStatus::ok);
    EXPECT_EQ(rows[1].email, QStringLiteral("Bo"));
    EXPECT_EQ(rows[1].status, GoogleAccountStatus::needsReauth);
    EXPECT_EQ(rows[1].googleAccountId, bo.id);

    await(model.disconnect(rows[0]));

    EXPECT_EQ(model.connectedAccounts().size(), 1);
    EXPECT_EQ(accounts.account(ann.id), std::nullopt);
    EXPECT_EQ(googleKeychain.loadTokens(ann.id), std::nullopt);
}

// The sync's status reports and the sign-out wipe post no event; the rows follow the store.
TEST_F(GoogleAccountsProviderTest, RowsFollowStatusChangesAndTheWipe)
{
    const OAuthTokens set{QStringLiteral("a"), QStringLiteral("r"), clock.now().addSecs(3600),
                          QStringLiteral("Bearer")};
    const GoogleAccount ann = test::await(accounts.addOrUpdateAccount(
        QStringLiteral("1"), QStringLiteral("ann@example.com"), {}, set));
    model.loadConnectedAccounts();
    ASSERT_EQ(model.connectedAccounts().size(), 1);
    EXPECT_EQ(model.connectedAccounts()[0].status, GoogleAccountStatus::ok);

    accounts.updateStatus(ann.id, GoogleAccountStatus::needsReauth);
    QCoreApplication::processEvents();
    ASSERT_EQ(model.connectedAccounts().size(), 1);
    EXPECT_EQ(model.connectedAccounts()[0].status, GoogleAccountStatus::needsReauth);
    EXPECT_EQ(model.data(model.index(0), AccountsViewModel::StatusRole).toString(),
              QStringLiteral("needsReauth"));

    test::await(accounts.removeAllLocalAccounts());
    QCoreApplication::processEvents();
    EXPECT_TRUE(model.connectedAccounts().isEmpty());
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
