#include "SignedOutIMAPCloudSync.h"

#include "IMAPKeychainManager.h"
#include "Log.h"

#include <stdexcept>

namespace ovra {

namespace {

[[noreturn]] void notSignedIn()
{
    throw std::runtime_error("Not signed in to cloud account");
}

IMAPCloudSync*& installed()
{
    static IMAPCloudSync* sync = nullptr;
    return sync;
}

} // namespace

IMAPCloudSync& IMAPCloudSync::shared()
{
    if (IMAPCloudSync* sync = installed())
        return *sync;
    static SignedOutIMAPCloudSync signedOut(IMAPKeychainManager::shared());
    return signedOut;
}

void IMAPCloudSync::setShared(IMAPCloudSync* sync)
{
    installed() = sync;
}

SignedOutIMAPCloudSync::SignedOutIMAPCloudSync(IMAPKeychainManager& keychain) : m_keychain(keychain)
{}

QCoro::Task<QList<IMAPAccount>> SignedOutIMAPCloudSync::fetchFromCloud()
{
    notSignedIn();
    co_return {};
}

QCoro::Task<> SignedOutIMAPCloudSync::pushAccount(IMAPAccount, QString)
{
    notSignedIn();
    co_return;
}

QCoro::Task<> SignedOutIMAPCloudSync::removeAccount(QUuid)
{
    notSignedIn();
    co_return;
}

void SignedOutIMAPCloudSync::clearLocalData()
{
    log::info(QStringLiteral("IMAPSync"), QStringLiteral("Clearing all local IMAP data"));
    m_keychain.deleteAllPasswords();
}

} // namespace ovra
