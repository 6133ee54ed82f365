#include "SignedOutIMAPCloudSync.h"

#include "IMAPKeychainManager.h"
#include "Log.h"
#include "SharedInstance.h"

#include <stdexcept>

namespace ovra {

namespace {

[[noreturn]] void notSignedIn()
{
    throw std::runtime_error("Not signed in to cloud account");
}

} // namespace

IMAPCloudSync& IMAPCloudSync::shared()
{
    return SharedInstance<IMAPCloudSync>::get();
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
