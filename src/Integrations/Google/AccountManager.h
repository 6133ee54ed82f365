#pragma once

#include "GoogleAccount.h"
#include "GoogleAccountStore.h"

#include <QList>
#include <QObject>
#include <QUuid>

namespace ovra {

class Clock;
class GoogleKeychainManager;
class NotificationCenter;
class PersistenceController;
class SqliteDatabase;
class UserDefaults;

/// The connected Google accounts: one ConnectedAccountEntity row per account (provider
/// "google"), mirrored in googleAccounts(), each with its token set in GoogleKeychainManager.
/// Posts "accountDidRemove" with the account's id; the sign-in posts "accountDidAdd".
class AccountManager : public QObject, public GoogleAccountStore
{
    Q_OBJECT
public:
    /// Prefix of the Calendar source's cache entries, followed by the account's id.
    static constexpr const char* kCachePrefix = "cachedSignals_calendar_";

    /// `defaults` holds the accounts' cached signals, removed with the accounts. Loads the
    /// stored accounts at once.
    AccountManager(PersistenceController& persistence, GoogleKeychainManager& keychain,
                   NotificationCenter& center, UserDefaults& defaults, const Clock& clock,
                   QObject* parent = nullptr);

    /// Every account, oldest first.
    QList<GoogleAccount> googleAccounts() const override { return m_accounts; }
    /// The accounts that take part in syncing, in list order.
    QList<GoogleAccount> enabledAccounts() const;
    std::optional<GoogleAccount> account(const QString& providerUserId) const override;
    std::optional<GoogleAccount> account(const QUuid& id) const;

    /// Replaces googleAccounts() with the store's content.
    void loadAccounts();
    /// Stores the tokens and the account (new, or the one with that user id, which becomes
    /// enabled and "ok" again with the given address and name). Never throws.
    QCoro::Task<GoogleAccount> addOrUpdateAccount(QString providerUserId,
                                                  std::optional<QString> email,
                                                  std::optional<QString> displayName,
                                                  OAuthTokens tokens) override;
    /// Stored with the row, so a needsReauth outlives a restart. Nothing happens for an id
    /// without a row.
    void updateStatus(const QUuid& accountId, GoogleAccountStatus status,
                      const std::optional<QString>& message = std::nullopt);
    /// The account's last successful sync is now.
    void updateLastSync(const QUuid& accountId);
    /// Deletes the account's row, cached signals and tokens, then posts "accountDidRemove".
    QCoro::Task<> removeAccount(QUuid id) override;
    /// Sign-out wipe: every account row (of any provider), the Google tokens and cached
    /// signals. Posts nothing. Tokens the store refused to remove are noted and removed by the
    /// next call, although their rows are gone.
    QCoro::Task<bool> removeAllLocalAccounts() override;
    std::optional<OAuthTokens> loadTokens(const QUuid& accountId) const override;

Q_SIGNALS:
    void googleAccountsChanged();

private:
    void setAccounts(QList<GoogleAccount> accounts);
    /// Runs `change` on the account's row; false when there is no row or the store failed.
    bool changeRow(const QUuid& id, const QString& assignments,
                   const std::function<void(class SqliteStatement&)>& bind);
    void insertRow(const GoogleAccount& account);
    void removeCachedSignals(const QUuid& id);
    /// The accounts whose tokens a wipe has still to remove.
    QList<QUuid> tokensToRemove() const;

    PersistenceController& m_persistence;
    GoogleKeychainManager& m_keychain;
    NotificationCenter& m_center;
    UserDefaults& m_defaults;
    const Clock& m_clock;
    QList<GoogleAccount> m_accounts;
    /// Sign-out wipes so far: a write that began before the latest one keeps nothing.
    quint64 m_wipes = 0;
};

} // namespace ovra
