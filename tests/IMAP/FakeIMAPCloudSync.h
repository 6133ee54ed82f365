#pragma once

// The back-end copy of IMAP accounts, recorded in memory; `failing` makes every call throw.
// A fetch stores the `passwords` given for its accounts, as the real one stores those it could
// decrypt.
#include "IMAPCloudSync.h"
#include "IMAPKeychainManager.h"

#include <QHash>
#include <functional>
#include <stdexcept>

namespace ovra::test {

class FakeIMAPCloudSync : public IMAPCloudSync
{
public:
    explicit FakeIMAPCloudSync(IMAPKeychainManager& keychain) : m_keychain(keychain) {}

    bool failing = false;
    QList<IMAPAccount> remote;
    QHash<QUuid, QString> passwords;
    QList<QUuid> removed;
    int clearCount = 0;
    /// The signed-in user's scope; end() it to sign out.
    SessionScope scope{QStringLiteral("00000000-0000-4000-8000-000000000001")};

    QCoro::Task<QList<IMAPAccount>> fetchFromCloud() override
    {
        failIfAsked();
        for (const IMAPAccount& account : remote) {
            if (passwords.contains(account.id))
                co_await m_keychain.savePassword(passwords.value(account.id), account.id);
        }
        co_return QList<IMAPAccount>(remote); // a copy: co_return moves from a non-const lvalue
    }
    /// Runs as a push has reached the back end, before it returns.
    std::function<void()> onPush;

    QCoro::Task<> pushAccount(IMAPAccount account, QString) override
    {
        failIfAsked();
        remote.append(account);
        if (onPush)
            onPush();
        co_return;
    }
    QCoro::Task<> removeAccount(QUuid id) override
    {
        failIfAsked();
        removed.append(id);
        co_return;
    }
    SessionScope session() const override { return scope; }
    QCoro::Task<> clearLocalData() override
    {
        ++clearCount;
        co_await m_keychain.deleteAllPasswords();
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
