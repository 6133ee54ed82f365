#pragma once

#include "IMAPAccount.h"
#include "SessionScope.h"

#include <QCoro/QCoroTask>

namespace ovra {

/// The back end's copy of the IMAP accounts (its table of IMAP connections), as the account
/// manager uses it. The back-end service provides it; while no user is signed in, every cloud
/// call fails with "Not signed in to cloud account".
class IMAPCloudSync
{
public:
    virtual ~IMAPCloudSync() = default;

    /// The signed-in user's accounts; their passwords are already in the Keychain. Throws.
    virtual QCoro::Task<QList<IMAPAccount>> fetchFromCloud() = 0;
    /// Writes the account and its password (encrypted by the back end). Throws.
    virtual QCoro::Task<> pushAccount(IMAPAccount account, QString password) = 0;
    /// Deletes the account's row and its Keychain password. Throws.
    virtual QCoro::Task<> removeAccount(QUuid id) = 0;
    /// Deletes every local IMAP password; touches no back-end row.
    virtual QCoro::Task<> clearLocalData() = 0;
    /// The signed-in user's session scope: an account is stored only while the scope its
    /// connect began in is still active.
    virtual SessionScope session() const = 0;
};

} // namespace ovra
