#pragma once

// The back-end copy of IMAP accounts, recorded in memory; `failing` makes every call throw.
#include "IMAPCloudSync.h"
#include "IMAPKeychainManager.h"

#include <stdexcept>

namespace ovra::test {

class FakeIMAPCloudSync : public IMAPCloudSync
{
public:
    explicit FakeIMAPCloudSync(IMAPKeychainManager& keychain) : m_keychain(keychain) {}

    bool failing = false;
    QList<IMAPAccount> remote;
    QList<QUuid> removed;
    int clearCount = 0;

    QCoro::Task<QList<IMAPAccount>> fetchFromCloud() override
    {
        failIfAsked();
        co_return remote;
    }
    QCoro::Task<> pushAccount(IMAPAccount account, QString) override
    {
        failIfAsked();
        remote.append(account);
        co_return;
    }
    QCoro::Task<> removeAccount(QUuid id) override
    {
        failIfAsked();
        removed.append(id);
        co_return;
    }
    void clearLocalData() override
    {
        ++clearCount;
        m_keychain.deleteAllPasswords();
    }

private:
    void failIfAsked() const
    {
        if (failing)
            throw std::runtime_error("Network error: unreachable");
    }
    IMAPKeychainManager& m_keychain;
};

} // namespace ovra::test
