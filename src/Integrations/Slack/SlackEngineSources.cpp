#include "SlackEngineSources.h"

#include "Json.h"
#include "SlackKeychainManager.h"
#include "SlackSource.h"
#include "SlackWorkspaceJson.h"

namespace ovra {

SlackEngineSources::SlackEngineSources(SlackKeychainManager& store, SlackAuthManager& auth,
                                       HttpClient& http, QUrl apiBaseUrl, UserDefaults& defaults,
                                       const Clock& clock)
    : m_store(store), m_auth(auth), m_http(http), m_apiBaseUrl(std::move(apiBaseUrl)),
      m_defaults(defaults), m_clock(clock)
{}

QList<SourceAccount> SlackEngineSources::accounts() const
{
    QList<SourceAccount> list;
    for (const SlackWorkspace& workspace : m_store.loadWorkspaces()) {
        SourceAccount entry;
        entry.id = json::uuidString(workspace.id);
        entry.name = workspace.teamName;
        entry.email = workspace.userEmail;
        entry.isEnabled = workspace.isEnabled;
        entry.status = slackJson::statusName(workspace.status);
        entry.lastSyncAt = workspace.lastSyncAt;
        list.append(entry);
    }
    return list;
}

std::shared_ptr<SignalSourceProtocol> SlackEngineSources::makeSource(const SourceAccount& account)
{
    const std::optional<QUuid> id = json::parseUuid(account.id);
    if (!id)
        return nullptr;
    const std::optional<SlackWorkspace> workspace = m_store.workspace(*id);
    if (!workspace || !workspace->isEnabled)
        return nullptr;
    auto source = std::make_shared<SlackSource>(*workspace, m_store, m_auth, m_http, m_apiBaseUrl,
                                                m_defaults, m_clock);
    source->loadCache();
    return source;
}

} // namespace ovra
