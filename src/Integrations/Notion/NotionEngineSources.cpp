#include "NotionEngineSources.h"

#include "NotionAuthManager.h"
#include "NotionSource.h"

namespace ovra {

NotionEngineSources::NotionEngineSources(NotionAuthManager& auth, UserDefaults& defaults,
                                         const Clock& clock)
    : m_auth(auth), m_defaults(defaults), m_clock(clock)
{}

QCoro::Task<> NotionEngineSources::ready()
{
    return m_auth.connections().firstLoad();
}

QList<SourceAccount> NotionEngineSources::accounts() const
{
    QList<SourceAccount> list;
    for (const NotionWorkspace& workspace : m_auth.workspaces()) {
        SourceAccount entry;
        entry.id = workspace.notionWorkspaceId;
        entry.name = workspace.notionWorkspaceName;
        list.append(entry);
    }
    return list;
}

std::shared_ptr<SignalSourceProtocol> NotionEngineSources::makeSource(const SourceAccount& account)
{
    for (const NotionWorkspace& connected : m_auth.workspaces()) {
        if (connected.notionWorkspaceId != account.id)
            continue;
        auto source = std::make_shared<NotionSource>(connected, m_auth, m_defaults, m_clock);
        source->loadCache();
        return source;
    }
    return nullptr;
}

} // namespace ovra
