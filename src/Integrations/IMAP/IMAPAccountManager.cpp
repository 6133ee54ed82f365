#include "IMAPAccountManager.h"

#include "IMAPClient.h"
#include "IMAPCloudSync.h"
#include "IMAPKeychainError.h"
#include "IMAPKeychainManager.h"
#include "Json.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "PersistenceController.h"
#include "Sqlite.h"
#include "UserDefaults.h"

#include <QPointer>
#include <algorithm>
#include <exception>

namespace ovra {

namespace {

const QString kLog = QStringLiteral("IMAPAccountManager");

const QString kColumns = QStringLiteral(
    "id, email, provider, imapHost, imapPort, imapSecurity, username, displayName, isEnabled, "
    "status, statusMessage, lastSyncAt, createdAt");

// A row missing any required value is skipped, not deleted.
std::optional<IMAPAccount> accountFromRow(const SqliteStatement& row)
{
    for (int column : {0, 1, 2, 3, 5, 6, 9, 12}) {
        if (row.isNull(column))
            return std::nullopt;
    }
    const auto id = json::parseUuid(row.text(0));
    if (!id)
        return std::nullopt;
    IMAPAccount a;
    a.id = *id;
    a.email = row.text(1);
    a.provider = imapProvider::fromRaw(row.text(2)).value_or(IMAPProvider::custom);
    a.imapHost = row.text(3);
    a.imapPort = int(row.integer(4));
    a.security = imapSecurityFromRaw(row.text(5)).value_or(IMAPSecurity::ssl);
    a.username = row.text(6);
    a.displayName = row.optionalText(7);
    a.isEnabled = row.integer(8) != 0;
    a.status = imapAccountStatusFromRaw(row.text(9)).value_or(IMAPAccountStatus::ok);
    a.statusMessage = row.optionalText(10);
    a.lastSyncAt = PersistenceController::decodeDate(
        row.isNull(11) ? std::nullopt : std::optional<qint64>(row.integer(11)));
    a.createdAt = *PersistenceController::decodeDate(row.integer(12));
    return a;
}

void bindAccount(SqliteStatement& s, const IMAPAccount& a)
{
    s.bind(1, a.idString())
        .bind(2, a.email)
        .bind(3, imapProvider::rawValue(a.provider))
        .bind(4, a.imapHost)
        .bind(5, qint64(qint32(a.imapPort)))
        .bind(6, rawValue(a.security))
        .bind(7, a.username)
        .bind(8, a.displayName)
        .bind(9, a.isEnabled)
        .bind(10, rawValue(a.status))
        .bind(11, a.statusMessage);
    if (a.lastSyncAt)
        s.bind(12, PersistenceController::encodeDate(*a.lastSyncAt));
    else
        s.bindNull(12);
    s.bind(13, PersistenceController::encodeDate(a.createdAt));
}

QString describe(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

IMAPAccountManager::IMAPAccountManager(PersistenceController& persistence,
                                       IMAPKeychainManager& keychain, IMAPClient& client,
                                       IMAPCloudSync& cloudSync, NotificationCenter& center,
                                       UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_persistence(persistence), m_keychain(keychain), m_client(client),
      m_cloudSync(cloudSync), m_center(center), m_defaults(defaults)
{
    loadAccounts();
}

QList<IMAPAccount> IMAPAccountManager::enabledAccounts() const
{
    QList<IMAPAccount> out;
    for (const IMAPAccount& a : m_accounts) {
        if (a.isEnabled)
            out.append(a);
    }
    return out;
}

QSet<QString> IMAPAccountManager::ownAddresses() const
{
    QSet<QString> out;
    for (const IMAPAccount& a : m_accounts) {
        if (const QString address = a.email.trimmed().toLower(); !address.isEmpty())
            out.insert(address);
    }
    return out;
}

void IMAPAccountManager::setAccounts(QList<IMAPAccount> accounts)
{
    if (accounts == m_accounts)
        return;
    m_accounts = std::move(accounts);
    Q_EMIT accountsChanged();
}

void IMAPAccountManager::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void IMAPAccountManager::setLastError(std::optional<QString> error)
{
    if (error == m_lastError)
        return;
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged();
}

void IMAPAccountManager::loadAccounts()
{
    QList<IMAPAccount> loaded;
    try {
        auto query = m_persistence.database().prepare(
            QStringLiteral("SELECT %1 FROM IMAPAccountEntity ORDER BY createdAt ASC")
                .arg(kColumns));
        while (query.step()) {
            if (auto account = accountFromRow(query))
                loaded.append(std::move(*account));
        }
    } catch (const SqliteError& e) {
        log::info(kLog, QStringLiteral("Failed to load accounts: ") + describe(e));
        setAccounts({});
        return;
    }
    setAccounts(std::move(loaded));
    log::info(kLog, QStringLiteral("Loaded %1 IMAP accounts").arg(m_accounts.size()));
}

void IMAPAccountManager::insertRow(SqliteDatabase& db, const IMAPAccount& account)
{
    auto insert = db.prepare(QStringLiteral("INSERT INTO IMAPAccountEntity (%1) VALUES "
                                            "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                                 .arg(kColumns));
    bindAccount(insert, account);
    insert.run();
}

void IMAPAccountManager::upsertLocalAccount(const IMAPAccount& account)
{
    SqliteDatabase& db = m_persistence.database();
    auto update = db.prepare(QStringLiteral(
        "UPDATE IMAPAccountEntity SET id = ?1, email = ?2, provider = ?3, imapHost = ?4, "
        "imapPort = ?5, imapSecurity = ?6, username = ?7, displayName = ?8, isEnabled = ?9, "
        "status = ?10, statusMessage = ?11, lastSyncAt = ?12, createdAt = ?13 "
        "WHERE rowid = (SELECT rowid FROM IMAPAccountEntity WHERE id = ?1 LIMIT 1)"));
    bindAccount(update, account);
    update.run();
    if (db.changes() == 0)
        insertRow(db, account);
}

void IMAPAccountManager::markNeedsReauth(QUuid id, const QString& message)
{
    QList<IMAPAccount> accounts = m_accounts;
    for (IMAPAccount& account : accounts) {
        if (account.id != id)
            continue;
        account.status = IMAPAccountStatus::needsReauth;
        account.statusMessage = message;
        try {
            upsertLocalAccount(account);
        } catch (const SqliteError& e) {
            // Still held in memory, so this session logs in no more either.
            log::error(kLog, QStringLiteral("Failed to store the refused password: ") +
                                 QString::fromUtf8(e.what()));
        }
    }
    setAccounts(std::move(accounts));
}

QCoro::Task<IMAPAccount> IMAPAccountManager::addAccount(QString email, IMAPProvider provider,
                                                        QString host, int port,
                                                        IMAPSecurity security, QString username,
                                                        QString password)
{
    log::info(kLog, QStringLiteral("Adding IMAP account: ") + redact::email(email));
    // The account belongs to whoever asked for it: a sign-out during the test ends it, and
    // nothing is stored for anyone.
    const SessionScope scope = m_cloudSync.session();
    scope.ensureActive();
    const IMAPConnectionResult test =
        co_await m_client.testConnection(host, port, security, username, password, scope.token());
    scope.ensureActive();
    if (!test.success) {
        throw test.error.value_or(
            IMAPConnectionError::unknown(QStringLiteral("IMAPAccountManager error -1")));
    }
    IMAPAccount account;
    account.id = QUuid::createUuid();
    account.email = email;
    account.provider = provider;
    account.imapHost = host;
    account.imapPort = port;
    account.security = security;
    account.username = username;
    account.createdAt = QDateTime::currentDateTimeUtc();

    QPointer<IMAPAccountManager> self(this);
    co_await m_keychain.savePassword(password, account.id); // throws before anything is written
    // A sign-out meanwhile wipes every password after this one: the row must not follow.
    scope.ensureActive();
    if (!self)
        throw IMAPConnectionError::unknown(QStringLiteral("IMAPAccountManager error -1"));
    std::exception_ptr notStored;
    try {
        insertRow(m_persistence.database(), account);
    } catch (const SqliteError& e) {
        log::info(QStringLiteral("PersistenceController"),
                  QStringLiteral("Failed to save context: ") + describe(e));
        notStored = std::current_exception();
    }
    if (notStored) {
        // Without its row the account does not exist: its password must not stay behind.
        co_await m_keychain.deletePassword(account.id);
        std::rethrow_exception(notStored);
    }
    try {
        co_await m_cloudSync.pushAccount(account, password);
    } catch (const std::exception& e) {
        log::info(kLog, QStringLiteral("Failed to sync account to cloud: ") + describe(e));
    }
    if (!self)
        throw IMAPConnectionError::unknown(QStringLiteral("IMAPAccountManager error -1"));
    // Signed out during the upload: the wipe took the account, which nobody is told of.
    scope.ensureActive();
    loadAccounts();
    log::info(kLog, QStringLiteral("Successfully added account: ") + redact::email(email));
    m_center.post(QStringLiteral("imapAccountDidAdd"), QVariant::fromValue(account));
    m_center.post(QStringLiteral("imapAccountsDidChange"));
    co_return account;
}

QCoro::Task<IMAPAccount> IMAPAccountManager::reauthenticate(QUuid id, QString password)
{
    const auto stored = std::find_if(m_accounts.cbegin(), m_accounts.cend(),
                                     [&](const IMAPAccount& a) { return a.id == id; });
    if (stored == m_accounts.cend())
        throw IMAPConnectionError::unknown(QStringLiteral("The account is no longer connected"));
    IMAPAccount account = *stored;
    log::info(kLog, QStringLiteral("Reconnecting account: ") + redact::email(account.email));
    QPointer<IMAPAccountManager> self(this);
    const CancelToken uncancelled;
    const IMAPConnectionResult test =
        co_await m_client.testConnection(account.imapHost, account.imapPort, account.security,
                                         account.username, password, uncancelled);
    if (!test.success) {
        throw test.error.value_or(
            IMAPConnectionError::unknown(QStringLiteral("IMAPAccountManager error -1")));
    }
    // Removed while the server was asked: it must not come back.
    if (!self || std::none_of(m_accounts.cbegin(), m_accounts.cend(),
                              [&](const IMAPAccount& a) { return a.id == id; }))
        throw IMAPConnectionError::unknown(QStringLiteral("The account is no longer connected"));
    co_await m_keychain.savePassword(password, account.id); // throws before the mark is lifted
    // Removed (or wiped) while the password was stored: the removal's delete came after it.
    if (!self || std::none_of(m_accounts.cbegin(), m_accounts.cend(),
                              [&](const IMAPAccount& a) { return a.id == id; }))
        throw IMAPConnectionError::unknown(QStringLiteral("The account is no longer connected"));
    account.status = IMAPAccountStatus::ok;
    account.statusMessage.reset();
    upsertLocalAccount(account);
    try {
        co_await m_cloudSync.pushAccount(account, password);
    } catch (const std::exception& e) {
        log::info(kLog, QStringLiteral("Failed to sync account to cloud: ") + describe(e));
    }
    if (self) {
        loadAccounts();
        m_center.post(QStringLiteral("imapAccountsDidChange"));
    }
    co_return account;
}

QCoro::Task<> IMAPAccountManager::removeAccount(QUuid id)
{
    log::info(kLog, QStringLiteral("Removing account: ") + json::uuidString(id));
    QPointer<IMAPAccountManager> self(this);
    co_await m_keychain.deletePassword(id);
    if (!self)
        co_return;
    try {
        auto remove = m_persistence.database().prepare(
            QStringLiteral("DELETE FROM IMAPAccountEntity WHERE rowid = (SELECT rowid FROM "
                           "IMAPAccountEntity WHERE id = ? LIMIT 1)"));
        remove.bind(1, json::uuidString(id));
        remove.run();
    } catch (const SqliteError&) {
        // The Keychain and back-end removals still run.
    }
    removeCachedSignals(id);
    try {
        co_await m_cloudSync.removeAccount(id);
    } catch (const std::exception& e) {
        log::info(kLog, QStringLiteral("Failed to remove from cloud: ") + describe(e));
    }
    loadAccounts();
    m_center.post(QStringLiteral("imapAccountDidRemove"), QVariant(id));
    m_center.post(QStringLiteral("imapAccountsDidChange"));
}

QCoro::Task<> IMAPAccountManager::syncFromCloud()
{
    setLoading(true);
    setLastError(std::nullopt);
    QList<IMAPAccount> remote;
    const SessionScope scope = m_cloudSync.session();
    try {
        remote = co_await m_cloudSync.fetchFromCloud();
        scope.ensureActive();
        SqliteTransaction transaction(m_persistence.database());
        const QList<QPair<QUuid, QUuid>> replaced = dropLocalDuplicates(remote);
        for (const IMAPAccount& account : remote)
            upsertLocalAccount(account);
        transaction.commit();
        // After the commit: the password store is awaited, and the rows are settled by then.
        for (const auto& [from, to] : replaced) {
            co_await handOverPassword(from, to, scope);
            scope.ensureActive();
        }
    } catch (const std::exception& e) {
        setLoading(false);
        // A session that ended meanwhile took its accounts with it; its failure is nobody's.
        if (scope.userId().isEmpty() || scope.isActive()) {
            log::info(kLog, QStringLiteral("Cloud sync failed: ") + describe(e));
            setLastError(describe(e));
        }
        co_return;
    }
    loadAccounts();
    log::info(kLog, QStringLiteral("Synced %1 accounts from cloud").arg(remote.size()));
    setLoading(false);
}

QCoro::Task<WipeResult> IMAPAccountManager::removeAllAccounts()
{
    log::info(kLog, QStringLiteral("Removing all IMAP accounts"));
    bool cleared = true;
    try {
        m_persistence.database().exec(QStringLiteral("DELETE FROM IMAPAccountEntity"));
    } catch (const SqliteError& e) {
        log::info(kLog, QStringLiteral("Failed to delete accounts: ") + describe(e));
        cleared = false;
    }
    m_defaults.removeWithPrefix(QStringLiteral("cachedSignals_imap_"));
    setAccounts({});
    // The passwords last: the token store may keep the wipe waiting, and by then no account is
    // left to write.
    QPointer<IMAPAccountManager> self(this);
    WipeResult left = WipeResult::files(cleared, QStringLiteral("mail accounts"));
    left += WipeResult::keyring(co_await m_keychain.deleteAllPasswords(),
                                QStringLiteral("mail passwords"));
    if (!self)
        co_return left;
    co_await m_cloudSync.clearLocalData();
    co_return left;
}

void IMAPAccountManager::removeCachedSignals(const QUuid& id)
{
    // The cache holds the account's subjects, senders and previews.
    m_defaults.removeWithPrefix(QStringLiteral("cachedSignals_imap_") + json::uuidString(id));
}

QList<QPair<QUuid, QUuid>> IMAPAccountManager::dropLocalDuplicates(const QList<IMAPAccount>& remote)
{
    // An account added here before its row reached the back end may carry another id than the
    // row; the row's copy replaces it rather than standing beside it.
    QList<QPair<QUuid, QUuid>> replaced;
    for (const IMAPAccount& local : m_accounts) {
        const auto replacement =
            std::find_if(remote.begin(), remote.end(), [&](const IMAPAccount& r) {
                return r.id != local.id && r.email.compare(local.email, Qt::CaseInsensitive) == 0;
            });
        if (replacement == remote.end())
            continue;
        auto remove = m_persistence.database().prepare(
            QStringLiteral("DELETE FROM IMAPAccountEntity WHERE id = ?"));
        remove.bind(1, json::uuidString(local.id));
        remove.run();
        replaced.append({local.id, replacement->id});
        removeCachedSignals(local.id);
    }
    return replaced;
}

QCoro::Task<> IMAPAccountManager::handOverPassword(QUuid from, QUuid to, SessionScope scope)
{
    // The restored copy normally brings its own password. When the cloud's copy could not be
    // decrypted here, the local one is the only password of that mailbox: it moves over. A
    // session that ends meanwhile stops it: its wipe takes every password.
    bool restoredHasOne = false;
    try {
        co_await m_keychain.loadPassword(to);
        restoredHasOne = true;
    } catch (const IMAPKeychainError& e) {
        if (e.kind() != IMAPKeychainError::Kind::notFound) {
            log::info(kLog, QStringLiteral("Kept the replaced account's password: ") + describe(e));
            co_return;
        }
    }
    if (!scope.isActive())
        co_return;
    if (restoredHasOne) {
        co_await m_keychain.deletePassword(from);
        co_return;
    }
    try {
        const QString password = co_await m_keychain.loadPassword(from);
        if (!scope.isActive())
            co_return;
        co_await m_keychain.savePassword(password, to);
        if (!scope.isActive())
            co_return;
        co_await m_keychain.deletePassword(from);
    } catch (const IMAPKeychainError& e) {
        if (e.kind() != IMAPKeychainError::Kind::notFound)
            log::info(kLog, QStringLiteral("Kept the replaced account's password: ") + describe(e));
    }
}

} // namespace ovra
