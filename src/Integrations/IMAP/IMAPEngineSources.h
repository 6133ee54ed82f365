#pragma once

#include "AccountSourceFactory.h"

#include <QHash>
#include <QUuid>
#include <memory>

namespace ovra {

class Clock;
class IMAPAccountManager;
class IMAPClient;
class IMAPKeychainManager;
class IMAPSource;
class SourceRegistry;
class UserDefaults;

/// The IMAP accounts and sources as the attention engine's IMAP step sees them: every stored
/// account, and a fresh IMAPSource (cache loaded) for one of them at each sync, unless that
/// account's source is still fetching: then the sync joins it. A refused password is stored on
/// the account.
class IMAPEngineSources : public AccountSourceFactory
{
public:
    IMAPEngineSources(IMAPAccountManager& manager, IMAPClient& client,
                      IMAPKeychainManager& keychain, UserDefaults& defaults, Clock& clock);

    QList<SourceAccount> accounts() const override;
    /// A new source with its stored cache loaded; null when the account is gone.
    std::shared_ptr<SignalSourceProtocol> makeSource(const SourceAccount& account) override;

private:
    IMAPAccountManager& m_manager;
    IMAPClient& m_client;
    IMAPKeychainManager& m_keychain;
    UserDefaults& m_defaults;
    Clock& m_clock;
    QHash<QUuid, std::weak_ptr<IMAPSource>> m_sources;
};

} // namespace ovra
