#include "TodoistEngineSources.h"

#include "TodoistAuthManager.h"
#include "TodoistSource.h"

namespace ovra {

TodoistEngineSources::TodoistEngineSources(TodoistAuthManager& auth, UserDefaults& defaults,
                                           const Clock& clock)
    : m_auth(auth), m_defaults(defaults), m_clock(clock)
{}

QCoro::Task<> TodoistEngineSources::ready()
{
    return m_auth.connections().firstLoad();
}

QList<SourceAccount> TodoistEngineSources::accounts() const
{
    QList<SourceAccount> list;
    for (const TodoistAccount& account : m_auth.accounts()) {
        SourceAccount entry;
        entry.id = account.todoistUserId;
        entry.name = account.todoistUserName;
        entry.email = account.todoistUserEmail;
        entry.lastSyncAt = account.lastSyncAt;
        list.append(entry);
    }
    return list;
}

std::shared_ptr<SignalSourceProtocol> TodoistEngineSources::makeSource(const SourceAccount& account)
{
    for (const TodoistAccount& connected : m_auth.accounts()) {
        if (connected.todoistUserId != account.id)
            continue;
        auto source = std::make_shared<TodoistSource>(connected, m_auth, m_defaults, m_clock);
        source->loadCache();
        return source;
    }
    return nullptr;
}

} // namespace ovra
