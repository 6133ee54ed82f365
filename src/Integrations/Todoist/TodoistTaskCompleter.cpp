#include "TodoistTaskCompleter.h"

#include "ErrorText.h"
#include "Json.h"
#include "Log.h"
#include "TodoistAuthManager.h"

namespace ovra {
namespace {

/// The row the item belongs to: by its row id, else (an item cached before a reconnect made a
/// new row) by the Todoist user of its key.
std::optional<TodoistAccount> accountOf(const TodoistAuthManager& auth, const Signal& signal)
{
    if (const auto id = json::parseUuid(signal.accountId.value_or(QString()))) {
        if (auto account = auth.account(*id))
            return account;
    }
    for (const TodoistAccount& account : auth.accounts()) {
        if (account.serviceUserId == signal.key.accountId)
            return account;
    }
    return std::nullopt;
}

} // namespace

TodoistTaskCompleter::TodoistTaskCompleter(TodoistAuthManager& auth) : m_auth(auth) {}

QCoro::Task<bool> TodoistTaskCompleter::completeTask(Signal signal)
{
    const std::optional<TodoistAccount> account = accountOf(m_auth, signal);
    const QString component = QStringLiteral("TodoistSource:") +
                              redact::text(account ? account->label() : signal.key.accountId);
    if (!account) {
        log::error(component, QStringLiteral("Failed to complete task: Account not connected"));
        co_return false;
    }
    try {
        co_await m_auth.closeTask(signal.sourceId, account->id);
    } catch (const std::exception& e) {
        log::error(component, QStringLiteral("Failed to complete task: ") + loggableError(e));
        co_return false;
    }
    co_return true;
}

} // namespace ovra
