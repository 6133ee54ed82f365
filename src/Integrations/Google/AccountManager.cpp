#include "AccountManager.h"

#include "Clock.h"
#include "GoogleKeychainManager.h"
#include "Json.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "PersistenceController.h"
#include "Sqlite.h"
#include "UserDefaults.h"

#include <QPointer>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("AccountManager");
const QString kGoogle = QStringLiteral("google");
/// Followed by an account's id: a wipe has still to remove that account's tokens.
const QString kTokensToRemovePrefix = QStringLiteral("googleTokensToRemove_");
const QString kColumns = QStringLiteral("id, provider, providerUserId, email, displayName, "
                                        "isEnabled, createdAt, lastSyncAt, status, statusMessage");

std::optional<qint64> optionalInteger(const SqliteStatement& row, int column)
{
    return row.isNull(column) ? std::nullopt : std::optional<qint64>(row.integer(column));
}

// A row without its required values, of another provider or with an unknown status gives no
// account; it stays in the store.
std::optional<GoogleAccount> accountFromRow(const SqliteStatement& row)
{
    for (int column : {0, 1, 2, 6, 8}) {
        if (row.isNull(column))
            return std::nullopt;
    }
    const auto id = json::parseUuid(row.text(0));
    const auto status = googleAccountStatusFromRaw(row.text(8));
    if (!id || row.text(1) != kGoogle || !status)
        return std::nullopt;
    GoogleAccount a;
    a.id = *id;
    a.providerUserId = row.text(2);
    a.email = row.optionalText(3);
    a.displayName = row.optionalText(4);
    a.isEnabled = row.integer(5) != 0;
    a.createdAt = *PersistenceController::decodeDate(row.integer(6));
    a.lastSyncAt = PersistenceController::decodeDate(optionalInteger(row, 7));
    a.status = *status;
    a.statusMessage = row.optionalText(9);
    return a;
}

QString describe(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

void reportSaveFailure(const std::exception& e)
{
    log::error(QStringLiteral("PersistenceController"),
               QStringLiteral("Failed to save context: ") + describe(e));
}

} // namespace

AccountManager::AccountManager(PersistenceController& persistence, GoogleKeychainManager& keychain,
                               NotificationCenter& center, UserDefaults& defaults,
                               const Clock& clock, QObject* parent)
    : QObject(parent), m_persistence(persistence), m_keychain(keychain), m_center(center),
      m_defaults(defaults), m_clock(clock)
{
    loadAccounts();
}

QList<GoogleAccount> AccountManager::enabledAccounts() const
{
    QList<GoogleAccount> out;
    for (const GoogleAccount& a : m_accounts) {
        if (a.isEnabled)
            out.append(a);
    }
    return out;
}

std::optional<GoogleAccount> AccountManager::account(const QString& providerUserId) const
{
    for (const GoogleAccount& a : m_accounts) {
        if (a.providerUserId == providerUserId)
            return a;
    }
    return std::nullopt;
}

std::optional<GoogleAccount> AccountManager::account(const QUuid& id) const
{
    for (const GoogleAccount& a : m_accounts) {
        if (a.id == id)
            return a;
    }
    return std::nullopt;
}

void AccountManager::setAccounts(QList<GoogleAccount> accounts)
{
    if (accounts == m_accounts)
        return;
    m_accounts = std::move(accounts);
    Q_EMIT googleAccountsChanged();
}

void AccountManager::loadAccounts()
{
    QList<GoogleAccount> loaded;
    try {
        auto query = m_persistence.database().prepare(
            QStringLiteral("SELECT %1 FROM ConnectedAccountEntity WHERE provider = ? "
                           "ORDER BY createdAt ASC")
                .arg(kColumns));
        query.bind(1, kGoogle);
        while (query.step()) {
            if (auto account = accountFromRow(query))
                loaded.append(std::move(*account));
        }
    } catch (const SqliteError& e) {
        log::error(kComponent, QStringLiteral("Failed to load accounts: ") + describe(e));
        setAccounts({});
        return;
    }
    setAccounts(std::move(loaded));
    log::info(kComponent, QStringLiteral("Loaded %1 Google accounts").arg(m_accounts.size()));
}

bool AccountManager::changeRow(const QUuid& id, const QString& assignments,
                               const std::function<void(SqliteStatement&)>& bind)
{
    try {
        SqliteDatabase& db = m_persistence.database();
        auto update = db.prepare(QStringLiteral("UPDATE ConnectedAccountEntity SET %1 WHERE rowid "
                                                "= (SELECT rowid FROM ConnectedAccountEntity "
                                                "WHERE id = ?1 LIMIT 1)")
                                     .arg(assignments));
        update.bind(1, json::uuidString(id));
        bind(update);
        update.run();
        return db.changes() > 0;
    } catch (const SqliteError& e) {
        reportSaveFailure(e);
        return false;
    }
}

void AccountManager::insertRow(const GoogleAccount& a)
{
    auto insert = m_persistence.database().prepare(
        QStringLiteral("INSERT INTO ConnectedAccountEntity (%1) VALUES (?, ?, ?, ?, ?, ?, ?, "
                       "NULL, ?, NULL)")
            .arg(kColumns));
    insert.bind(1, json::uuidString(a.id))
        .bind(2, kGoogle)
        .bind(3, a.providerUserId)
        .bind(4, a.email)
        .bind(5, a.displayName)
        .bind(6, a.isEnabled)
        .bind(7, PersistenceController::encodeDate(a.createdAt))
        .bind(8, rawValue(a.status));
    insert.run();
}

QCoro::Task<GoogleAccount> AccountManager::addOrUpdateAccount(QString providerUserId,
                                                              std::optional<QString> email,
                                                              std::optional<QString> displayName,
                                                              OAuthTokens tokens)
{
    const QPointer<AccountManager> self(this);
    const quint64 wipes = m_wipes;
    const std::optional<GoogleAccount> existing = account(providerUserId);
    GoogleAccount created;
    created.id = existing ? existing->id : QUuid::createUuid();
    created.providerUserId = providerUserId;
    created.email = email;
    created.displayName = displayName;
    created.createdAt = m_clock.now();
    bool tokensSaved = true;
    try {
        co_await m_keychain.saveTokens(tokens, created.id);
    } catch (const Error& e) {
        // The account is kept; its token requests fail until the next sign-in.
        tokensSaved = false;
        if (self)
            log::error(kComponent, QStringLiteral("Failed to store tokens: ") + describe(e));
    }
    if (!self)
        co_return created;
    if (m_wipes != wipes) {
        // A sign-out wiped the accounts while the tokens were stored: nothing of this stays.
        // An existing account's tokens went with the wipe, which came after this save.
        if (!existing && tokensSaved)
            co_await m_keychain.deleteTokens(created.id);
        co_return created;
    }
    if (!existing) {
        // Another add of this account (a restore beside a sign-in) made its row meanwhile: that
        // row stays the one, and these tokens, under an id no row has, go.
        if (const std::optional<GoogleAccount> other = account(providerUserId)) {
            if (tokensSaved)
                co_await m_keychain.deleteTokens(created.id);
            co_return *other;
        }
    }
    if (existing) {
        changeRow(
            existing->id,
            QStringLiteral("email = ?2, displayName = ?3, status = ?4, "
                           "statusMessage = NULL, isEnabled = 1"),
            [&](SqliteStatement& s) {
                s.bind(2, email).bind(3, displayName).bind(4, rawValue(GoogleAccountStatus::ok));
            });
        loadAccounts();
        co_return account(existing->id).value_or(*existing);
    }
    bool rowStored = true;
    try {
        insertRow(created);
    } catch (const SqliteError& e) {
        reportSaveFailure(e);
        rowStored = false;
    }
    if (!rowStored && tokensSaved) {
        // Without its row nothing would ever delete the tokens.
        co_await m_keychain.deleteTokens(created.id);
        if (!self)
            co_return created;
    }
    loadAccounts();
    log::info(kComponent, QStringLiteral("Created new Google account: ") +
                              redact::email(email.value_or(providerUserId)));
    co_return created;
}

void AccountManager::updateStatus(const QUuid& accountId, GoogleAccountStatus status,
                                  const std::optional<QString>& message)
{
    if (changeRow(accountId, QStringLiteral("status = ?2, statusMessage = ?3"),
                  [&](SqliteStatement& s) { s.bind(2, rawValue(status)).bind(3, message); }))
        loadAccounts();
}

void AccountManager::updateLastSync(const QUuid& accountId)
{
    if (changeRow(accountId, QStringLiteral("lastSyncAt = ?2"), [&](SqliteStatement& s) {
            s.bind(2, PersistenceController::encodeDate(m_clock.now()));
        }))
        loadAccounts();
}

QCoro::Task<> AccountManager::removeAccount(QUuid id)
{
    // Gone from the store before the token store is asked, so nothing finds it meanwhile.
    try {
        auto remove = m_persistence.database().prepare(
            QStringLiteral("DELETE FROM ConnectedAccountEntity WHERE rowid = (SELECT rowid FROM "
                           "ConnectedAccountEntity WHERE id = ? LIMIT 1)"));
        remove.bind(1, json::uuidString(id));
        remove.run();
    } catch (const SqliteError& e) {
        reportSaveFailure(e);
    }
    removeCachedSignals(id);
    loadAccounts();
    const QPointer<AccountManager> self(this);
    co_await m_keychain.deleteTokens(id);
    if (!self)
        co_return;
    log::info(kComponent, QStringLiteral("Removed account: ") + json::uuidString(id));
    m_center.post(QStringLiteral("accountDidRemove"), QVariant::fromValue(id));
}

QCoro::Task<bool> AccountManager::removeAllLocalAccounts()
{
    log::info(kComponent, QStringLiteral("SECURITY: Removing all local accounts on sign out"));
    // Counted before anything else: a write that is waiting for the token store now keeps
    // nothing when it resumes.
    ++m_wipes;
    // Rows that do not load (an unknown status, say) are wiped too, so their tokens go as well,
    // and so do the tokens an earlier wipe could not remove.
    QList<QUuid> ids = tokensToRemove();
    for (const GoogleAccount& a : m_accounts) {
        if (!ids.contains(a.id))
            ids.append(a.id);
    }
    bool cleared = true;
    try {
        SqliteDatabase& db = m_persistence.database();
        auto query = db.prepare(QStringLiteral("SELECT id FROM ConnectedAccountEntity"));
        while (query.step()) {
            if (auto id = json::parseUuid(query.text(0)); id && !ids.contains(*id))
                ids.append(*id);
        }
        // Noted before the rows go: tokens whose row is gone are found here again until
        // their removal succeeds, even after a crash.
        m_defaults.transaction([&] {
            for (const QUuid& id : ids)
                m_defaults.setBool(kTokensToRemovePrefix + json::uuidString(id), true);
        });
        auto count = db.prepare(QStringLiteral("SELECT COUNT(*) FROM ConnectedAccountEntity"));
        count.step();
        const qint64 rows = count.integer(0);
        db.exec(QStringLiteral("DELETE FROM ConnectedAccountEntity"));
        log::info(kComponent, QStringLiteral("Deleted %1 account entities").arg(rows));
    } catch (const SqliteError& e) {
        log::error(kComponent, QStringLiteral("Failed to delete accounts: ") + describe(e));
        cleared = false;
    }
    m_defaults.removeWithPrefix(QString::fromLatin1(kCachePrefix));
    setAccounts({});
    // The tokens last: the token store may keep the wipe waiting, and by then no account is
    // left to write.
    const QPointer<AccountManager> self(this);
    for (const QUuid& id : ids) {
        const bool removed = co_await m_keychain.deleteTokens(id);
        if (!self)
            co_return false;
        if (removed)
            m_defaults.tryTransaction(QStringLiteral("the Google tokens to remove"), [&] {
                m_defaults.remove(kTokensToRemovePrefix + json::uuidString(id));
            });
        cleared = cleared && removed;
    }
    if (cleared)
        log::info(kComponent, QStringLiteral("All local accounts cleared"));
    co_return cleared;
}

QList<QUuid> AccountManager::tokensToRemove() const
{
    QList<QUuid> ids;
    for (const QString& key : m_defaults.keys(kTokensToRemovePrefix)) {
        if (const auto id = json::parseUuid(key.mid(kTokensToRemovePrefix.size())))
            ids.append(*id);
    }
    return ids;
}

std::optional<OAuthTokens> AccountManager::loadTokens(const QUuid& accountId) const
{
    return m_keychain.loadTokens(accountId);
}

void AccountManager::removeCachedSignals(const QUuid& id)
{
    // The cache holds the account's event titles and attendees.
    m_defaults.removeWithPrefix(QString::fromLatin1(kCachePrefix) + json::uuidString(id));
}

} // namespace ovra
