#include "NotionTaskCompleter.h"

#include "ErrorText.h"
#include "Json.h"
#include "Log.h"
#include "NotionAuthManager.h"

namespace ovra {

NotionTaskCompleter::NotionTaskCompleter(NotionAuthManager& auth) : m_auth(auth) {}

QCoro::Task<bool> NotionTaskCompleter::completeTask(Signal signal)
{
    const std::optional<QUuid> workspaceId = json::parseUuid(signal.accountId.value_or(QString()));
    if (!workspaceId) {
        log::error(QStringLiteral("NotionAuth"),
                   QStringLiteral("Item names no workspace; not completed in Notion"));
        co_return false;
    }
    try {
        co_await m_auth.markPageComplete(signal.sourceId, *workspaceId);
    } catch (const std::exception& e) {
        log::error(QStringLiteral("NotionAuth"),
                   QStringLiteral("Could not complete page: ") + loggableError(e));
        co_return false;
    }
    co_return true;
}

} // namespace ovra
