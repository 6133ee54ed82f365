#include "IMAPEngineSources.h"

#include "Clock.h"
#include "IMAPAccountManager.h"
#include "IMAPClient.h"
#include "IMAPKeychainManager.h"
#include "IMAPSource.h"
#include "SourceRegistry.h"
#include "UserDefaults.h"

namespace ovra {

namespace {

// The listing line shows the status as its case is named, not as it is stored.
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

IMAPEngineSources::IMAPEngineSources(IMAPAccountManager& manager, IMAPClient& client,
                                     IMAPKeychainManager& keychain, UserDefaults& defaults,
                                     Clock& clock)
    : m_manager(manager), m_client(client), m_keychain(keychain), m_defaults(defaults),
      m_clock(clock)
{}

QList<SourceAccount> IMAPEngineSources::accounts() const
{
    QList<SourceAccount> list;
    for (const IMAPAccount& account : m_manager.accounts()) {
        SourceAccount entry;
        entry.id = account.idString();
        entry.name = account.displayName;
        entry.email = account.email;
        entry.isEnabled = account.isEnabled;
        entry.status = statusCaseName(account.status);
        entry.lastSyncAt = account.lastSyncAt;
        list.append(entry);
    }
    return list;
}

std::shared_ptr<SignalSourceProtocol> IMAPEngineSources::makeSource(const SourceAccount& account)
{
    for (const IMAPAccount& stored : m_manager.accounts()) {
        if (stored.idString() != account.id)
            continue;
        // A provider limits the connections per account: a second sync joins the running fetch.
        if (const auto running = m_sources.value(stored.id).lock();
            running && running->isFetching())
            return running;
        auto source =
            std::make_shared<IMAPSource>(stored, m_client, m_keychain, m_defaults, m_clock);
        source->loadCache();
        IMAPAccountManager* manager = &m_manager;
        source->setOnPasswordRefused([manager, id = stored.id](const QString& message) {
            manager->markNeedsReauth(id, message);
        });
        m_sources.insert(stored.id, source);
        return source;
    }
    return nullptr;
}

} // namespace ovra
