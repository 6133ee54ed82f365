#include "LinearEngineSources.h"

#include "LinearAuthManager.h"
#include "LinearSource.h"

namespace ovra {

LinearEngineSources::LinearEngineSources(LinearAuthManager& auth, UserDefaults& defaults,
                                         const Clock& clock)
    : m_auth(auth), m_defaults(defaults), m_clock(clock)
{}

QCoro::Task<> LinearEngineSources::ready()
{
    return m_auth.connections().firstLoad();
}

QList<SourceAccount> LinearEngineSources::accounts() const
{
    QList<SourceAccount> list;
    for (const LinearOrganization& organization : m_auth.organizations()) {
        SourceAccount entry;
        entry.id = organization.linearOrganizationId;
        entry.name = organization.linearOrganizationName;
        entry.lastSyncAt = organization.lastSyncAt;
        list.append(entry);
    }
    return list;
}

std::shared_ptr<SignalSourceProtocol> LinearEngineSources::makeSource(const SourceAccount& account)
{
    for (const LinearOrganization& connected : m_auth.organizations()) {
        if (connected.linearOrganizationId != account.id)
            continue;
        auto source = std::make_shared<LinearSource>(connected, m_auth, m_defaults, m_clock);
        source->loadCache();
        return source;
    }
    return nullptr;
}

} // namespace ovra
