#include "IMAPAccountsSync.h"

#include "CloudIMAPConnection.h"
#include "ErrorText.h"
#include "IMAPKeychainManager.h"
#include "IMAPSyncError.h"
#include "Json.h"
#include "Log.h"
#include "SupabaseClient.h"
#include "SupabaseManager.h"
#include "TokenEncryption.h"

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("IMAPSync");
const QString kTable = QStringLiteral("imap_connections");
const QString kColumns = QStringLiteral(
    "id,user_id,email,provider,imap_host,imap_port,imap_security,username,display_name,"
    "is_enabled,status,last_error,last_sync_at,sync_cursor,connected_at,updated_at,"
    "password_encrypted");

void say(const QString& text)
{
    log::info(kComponent, text);
}

} // namespace

IMAPAccountsSync::IMAPAccountsSync(SupabaseManager& supabase, const TokenEncryption& encryption,
                                   IMAPKeychainManager& keychain)
    : m_supabase(supabase), m_encryption(encryption), m_keychain(keychain)
{}

QCoro::Task<QList<IMAPAccount>> IMAPAccountsSync::fetchFromCloud()
{
    const SessionScope scope = session();
    if (!scope.isActive())
        throw IMAPSyncError::notAuthenticated();
    const QString& userId = scope.userId();
    say(QStringLiteral("Syncing IMAP connections from cloud for user: ") + userId);
    const QJsonArray answer = co_await m_supabase.client()
                                  .from(kTable)
                                  .select(kColumns)
                                  .eq(QStringLiteral("user_id"), userId)
                                  .execute();
    // The passwords of a session that ended meanwhile are nobody's to keep.
    scope.ensureActive();
    const auto rows = json::decodeArray<CloudIMAPConnection>(answer, CloudIMAPConnection::fromJson);
    say(QStringLiteral("Found %1 IMAP connections in cloud").arg(rows.size()));
    QList<IMAPAccount> accounts;
    for (const CloudIMAPConnection& row : rows) {
        try {
            co_await m_keychain.savePassword(m_encryption.decrypt(row.passwordEncrypted, userId),
                                             row.id);
        } catch (const std::exception& e) {
            say(QStringLiteral("Failed to decrypt/store password for ") + redact::email(row.email) +
                QStringLiteral(": ") + loggableError(e));
        }
        // A sign-out's wipe removes every password after those stored so far.
        scope.ensureActive();
        accounts.append(row.toIMAPAccount());
    }
    say(QStringLiteral("Synced %1 IMAP accounts from cloud").arg(accounts.size()));
    co_return accounts;
}

QCoro::Task<> IMAPAccountsSync::pushAccount(IMAPAccount account, QString password)
{
    const auto user = m_supabase.currentUser();
    if (!user)
        throw IMAPSyncError::notAuthenticated();
    say(QStringLiteral("Pushing IMAP account to cloud: ") + redact::email(account.email));
    const QString encrypted = m_encryption.encrypt(password, user->idString());
    const auto row = CloudIMAPConnectionInsert::fromAccount(account, user->id, encrypted);
    co_await m_supabase.client()
        .from(kTable)
        .upsert(row.toJson(), QStringLiteral("user_id,email"))
        .execute();
    say(QStringLiteral("Successfully pushed IMAP account: ") + redact::email(account.email));
}

QCoro::Task<> IMAPAccountsSync::removeAccount(QUuid id)
{
    if (!m_supabase.currentUser())
        throw IMAPSyncError::notAuthenticated();
    const QString idText = json::uuidString(id);
    say(QStringLiteral("Removing IMAP account: ") + idText);
    co_await m_supabase.client().from(kTable).remove().eq(QStringLiteral("id"), idText).execute();
    co_await m_keychain.deletePassword(id);
    say(QStringLiteral("IMAP account removed successfully"));
}

SessionScope IMAPAccountsSync::session() const
{
    return m_supabase.session().current();
}

QCoro::Task<> IMAPAccountsSync::clearLocalData()
{
    say(QStringLiteral("Clearing all local IMAP data"));
    co_await m_keychain.deleteAllPasswords();
}

} // namespace ovra
