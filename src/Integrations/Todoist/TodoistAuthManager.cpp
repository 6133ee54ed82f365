#include "TodoistAuthManager.h"

#include "CallMarkingRefusal.h"
#include "TodoistAPIClient.h"
#include "UserDefaults.h"

namespace ovra {
namespace {

const QString kCachePrefix = QStringLiteral("cachedSignals_todoist_");

} // namespace

TodoistAuthManager::TodoistAuthManager(SupabaseManager& supabase, HttpClient& http,
                                       UserDefaults& defaults, NotificationCenter& center,
                                       const Clock& clock,
                                       ConnectionManager::OpenBrowser openBrowser, QUrl apiBaseUrl,
                                       QObject* parent)
    : ServiceAccountManager(provider(defaults), supabase, http, defaults, center, clock,
                            std::move(openBrowser), std::move(apiBaseUrl), parent),
      m_settings(defaults)
{}

QString TodoistAuthManager::cacheKey(const QString& todoistUserId)
{
    return kCachePrefix + todoistUserId;
}

ConnectionProvider TodoistAuthManager::provider(UserDefaults& defaults)
{
    ConnectionProvider p;
    p.component = QStringLiteral("TodoistAuth");
    p.table = QStringLiteral("todoist_connections");
    p.listColumns =
        QStringLiteral("id,user_id,todoist_user_id,todoist_user_name,todoist_user_email,"
                       "token_type,scope,created_at,updated_at,last_sync_at");
    p.function = QStringLiteral("todoist-oauth");
    p.callbackHost = QStringLiteral("todoist");
    p.callbackIdKey = QStringLiteral("account_id");
    p.callbackNameKey = QStringLiteral("user");
    p.serviceName = QStringLiteral("Todoist");
    p.rowNoun = QStringLiteral("account");
    p.callbackNoun = QStringLiteral("user");
    p.listNoun = QStringLiteral("accounts");
    p.connectNotification = QStringLiteral("todoistAuthDidConnect");
    p.disconnectNotification = QStringLiteral("todoistAuthDidDisconnect");
    p.checkRow = [](const QJsonObject& row) { TodoistAccount::fromJson(row); };
    forgetCachedSignals(p, defaults, kCachePrefix, QStringLiteral("todoist_user_id"));
    // A removed account's filter switches go with its cached signals. A sign-out keeps them:
    // they hold nothing private, and the rows come back with the same ids at the next sign-in.
    forgetRemovedRowSettings<TodoistAccountSettingsManager>(p, defaults);
    return p;
}

std::unique_ptr<TodoistAPIClient> TodoistAuthManager::makeClient(const TodoistAccount& account,
                                                                 const QString& token,
                                                                 CancelToken cancel)
{
    return std::make_unique<TodoistAPIClient>(http(), apiBaseUrl(), account, token,
                                              m_settings.settings(account.id), cancel);
}

QCoro::Task<> TodoistAuthManager::closeTask(QString taskId, QUuid accountId)
{
    // Todoist tokens do not expire: a refusal means the user has to reconnect.
    return callMarkingRefusal(
        connections(), accountId, [this, accountId] { return makeAPIClient(accountId); },
        [taskId](TodoistAPIClient& client) { return client.closeTask(taskId); });
}

} // namespace ovra
