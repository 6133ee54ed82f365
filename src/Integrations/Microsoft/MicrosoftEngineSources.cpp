#include "MicrosoftEngineSources.h"

#include "MicrosoftAuthManager.h"
#include "MicrosoftSource.h"

namespace ovra {

MicrosoftEngineSources::MicrosoftEngineSources(MicrosoftAuthManager& auth, HttpClient& http,
                                               UserDefaults& defaults, const Clock& clock,
                                               QUrl graphBaseUrl)
    : m_auth(auth), m_http(http), m_defaults(defaults), m_clock(clock),
      m_graphBaseUrl(std::move(graphBaseUrl))
{}

QCoro::Task<> MicrosoftEngineSources::ready()
{
    return m_auth.connections().firstLoad();
}

QList<SourceAccount> MicrosoftEngineSources::accounts() const
{
    QList<SourceAccount> list;
    for (const MicrosoftAccount& account : m_auth.accounts()) {
        SourceAccount entry;
        entry.id = account.microsoftUserId;
        entry.name = account.microsoftUserName;
        entry.email = account.microsoftUserEmail;
        entry.lastSyncAt = account.lastSyncAt;
        list.append(entry);
    }
    return list;
}

std::shared_ptr<SignalSourceProtocol>
MicrosoftEngineSources::makeSource(const SourceAccount& account)
{
    for (const MicrosoftAccount& connected : m_auth.accounts()) {
        if (connected.microsoftUserId != account.id)
            continue;
        auto source = std::make_shared<MicrosoftSource>(connected, m_auth, m_http, m_defaults,
                                                        m_clock, m_graphBaseUrl);
        source->loadCache();
        return source;
    }
    return nullptr;
}

} // namespace ovra
