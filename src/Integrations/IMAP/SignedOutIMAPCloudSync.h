#pragma once

#include "IMAPCloudSync.h"

namespace ovra {

class IMAPKeychainManager;

/// The cloud copy while no back end is signed in: every cloud call fails with "Not signed in
/// to cloud account"; clearing local data still removes the passwords.
class SignedOutIMAPCloudSync : public IMAPCloudSync
{
public:
    explicit SignedOutIMAPCloudSync(IMAPKeychainManager& keychain);

    QCoro::Task<QList<IMAPAccount>> fetchFromCloud() override;
    QCoro::Task<> pushAccount(IMAPAccount account, QString password) override;
    QCoro::Task<> removeAccount(QUuid id) override;
    void clearLocalData() override;

private:
    IMAPKeychainManager& m_keychain;
};

} // namespace ovra
