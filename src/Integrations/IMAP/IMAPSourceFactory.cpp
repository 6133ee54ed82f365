#include "IMAPSourceFactory.h"

#include "Clock.h"
#include "IMAPAccountManager.h"
#include "IMAPClient.h"
#include "IMAPKeychainManager.h"
#include "IMAPSource.h"
#include "UserDefaults.h"

namespace ovra {

namespace {

QString statusCaseName(IMAPAccountStatus status)
{
    switch (status) {
    case IMAPAccountStatus::ok:
        return QStringLiteral("ok");
    case IMAPAccountStatus::needsReauth:
        return QStringLiteral("needsReauth");
    case IMAPAccountStatus::error:
        return QStringLiteral("error");
    case IMAPAccountStatus::disabled:
        return QStringLiteral("disabled");
    }
    return {};
}

} // namespace

IMAPSourceFactory::IMAPSourceFactory(IMAPAccountManager& manager, IMAPClient& client,
                                     IMAPKeychainManager& keychain, UserDefaults& defaults,
                                     Clock& clock)
    : m_manager(manager), m_client(client), m_keychain(keychain), m_defaults(defaults),
      m_clock(clock)
{}

IMAPSourceFactory& IMAPSourceFactory::shared()
{
    static IMAPSourceFactory factory(IMAPAccountManager::shared(), IMAPClient::shared(),
                                     IMAPKeychainManager::shared(), UserDefaults::standard(),
                                     Clock::system());
    return factory;
}

QList<SourceAccount> IMAPSourceFactory::accounts() const
{
    QList<SourceAccount> out;
    for (const IMAPAccount& a : m_manager.accounts()) {
        SourceAccount s;
        s.id = a.idString();
        s.name = a.displayName;
        s.email = a.email;
        s.isEnabled = a.isEnabled;
        s.status = statusCaseName(a.status);
        s.lastSyncAt = a.lastSyncAt;
        out.append(s);
    }
    return out;
}

std::shared_ptr<SignalSourceProtocol> IMAPSourceFactory::makeSource(const SourceAccount& account)
{
    for (const IMAPAccount& a : m_manager.accounts()) {
        if (a.idString() == account.id) {
            auto source =
                std::make_shared<IMAPSource>(a, m_client, m_keychain, m_defaults, m_clock);
            source->loadCache();
            return source;
        }
    }
    return nullptr;
}

} // namespace ovra
