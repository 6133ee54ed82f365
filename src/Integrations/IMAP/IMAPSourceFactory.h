#pragma once

#include "AccountSourceFactory.h"

namespace ovra {

class Clock;
class IMAPAccountManager;
class IMAPClient;
class IMAPKeychainManager;
class UserDefaults;

/// The engine's way to the IMAP accounts: every stored account, and a fresh IMAPSource (cache
/// loaded) for one of them at each sync.
class IMAPSourceFactory : public AccountSourceFactory
{
public:
    IMAPSourceFactory(IMAPAccountManager& manager, IMAPClient& client,
                      IMAPKeychainManager& keychain, UserDefaults& defaults, Clock& clock);
    /// Over the process-wide services.
    static IMAPSourceFactory& shared();

    QList<SourceAccount> accounts() const override;
    /// Nothing when the account has been removed since it was listed.
    std::shared_ptr<SignalSourceProtocol> makeSource(const SourceAccount& account) override;

private:
    IMAPAccountManager& m_manager;
    IMAPClient& m_client;
    IMAPKeychainManager& m_keychain;
    UserDefaults& m_defaults;
    Clock& m_clock;
};

} // namespace ovra
