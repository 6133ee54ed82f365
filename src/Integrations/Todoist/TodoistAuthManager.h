#pragma once

#include "ServiceAccountManager.h"
#include "TodoistAccount.h"
#include "TodoistAccountSettingsManager.h"

namespace ovra {

class TodoistAPIClient;

/// The signed-in user's connected Todoist accounts (rows of `todoist_connections`), their API
/// clients with the accounts' filter switches, and closing a task.
class TodoistAuthManager : public ServiceAccountManager<TodoistAccount, TodoistAPIClient>
{
public:
    TodoistAuthManager(SupabaseManager& supabase, HttpClient& http, UserDefaults& defaults,
                       NotificationCenter& center, const Clock& clock,
                       ConnectionManager::OpenBrowser openBrowser, QUrl apiBaseUrl,
                       QObject* parent = nullptr);

    /// Todoist's table, function, callback and log words; removing a row removes its cached
    /// signals and filter switches.
    static ConnectionProvider provider(UserDefaults& defaults);
    /// The user-defaults key of an account's cached signals, by Todoist's user id.
    static QString cacheKey(const QString& todoistUserId);

    TodoistAccountSettingsManager& settingsManager() { return m_settings; }

    /// Closes the task in Todoist; a refused token marks the account for re-authorisation.
    /// Throws the client's error.
    QCoro::Task<> closeTask(QString taskId, QUuid accountId);

protected:
    std::unique_ptr<TodoistAPIClient> makeClient(const TodoistAccount& account,
                                                 const QString& token, CancelToken cancel) override;

private:
    TodoistAccountSettingsManager m_settings;
};

} // namespace ovra
