#pragma once

#include "IMAPCloudSync.h"

namespace ovra {

class IMAPKeychainManager;
class SupabaseManager;
class TokenEncryption;

/// The back end's copy of the IMAP connections (`imap_connections`), with each password
/// encrypted for the signed-in user. Every call reads the current user afresh.
class IMAPAccountsSync : public IMAPCloudSync
{
public:
    IMAPAccountsSync(SupabaseManager& supabase, const TokenEncryption& encryption,
                     IMAPKeychainManager& keychain);

    /// The user's connections in the back end's order; each password that decrypts is stored
    /// in the Keychain under the row's id, one that does not is skipped. Throws.
    QCoro::Task<QList<IMAPAccount>> fetchFromCloud() override;
    /// Writes the account (row id = the account's id) with its encrypted password; a row of
    /// the same user and address is replaced. Throws.
    QCoro::Task<> pushAccount(IMAPAccount account, QString password) override;
    /// Deletes the account's row, then its Keychain password. Throws.
    QCoro::Task<> removeAccount(QUuid id) override;
    QCoro::Task<> clearLocalData() override;
    SessionScope session() const override;

private:
    SupabaseManager& m_supabase;
    const TokenEncryption& m_encryption;
    IMAPKeychainManager& m_keychain;
};

} // namespace ovra
