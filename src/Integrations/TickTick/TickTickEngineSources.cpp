#include "TickTickEngineSources.h"

#include "TickTickAuthManager.h"
#include "TickTickSource.h"

namespace ovra {

TickTickEngineSources::TickTickEngineSources(TickTickAuthManager& auth, UserDefaults& defaults,
                                             const Clock& clock)
    : m_auth(auth), m_defaults(defaults), m_clock(clock)
{}

QCoro::Task<> TickTickEngineSources::ready()
{
    return m_auth.connections().firstLoad();
}

QList<SourceAccount> TickTickEngineSources::accounts() const
{
    QList<SourceAccount> list;
    for (const TickTickAccount& account : m_auth.accounts()) {
        SourceAccount entry;
        entry.id = account.tickTickUserId;
        entry.name = account.tickTickUserName;
        entry.email = account.tickTickUserEmail;
        entry.lastSyncAt = account.lastSyncAt;
        list.append(entry);
    }
    return list;
}

std::shared_ptr<SignalSourceProtocol>
TickTickEngineSources::makeSource(const SourceAccount& account)
{
    for (const TickTickAccount& connected : m_auth.accounts()) {
        if (connected.tickTickUserId != account.id)
            continue;
        auto source = std::make_shared<TickTickSource>(connected, m_auth, m_defaults, m_clock);
        source->loadCache();
        return source;
    }
    return nullptr;
}

} // namespace ovra
