#include "TodoistAuthManager.h"

#include "Json.h"
#include "TodoistAPIClient.h"
#include "TodoistAPIError.h"
#include "UserDefaults.h"

#include <QPointer>

namespace ovra {

TodoistAuthManager::TodoistAuthManager(SupabaseManager& supabase, HttpClient& http,
                                       UserDefaults& defaults, NotificationCenter& center,
                                       const Clock& clock,
                                       ConnectionManager::OpenBrowser openBrowser, QUrl apiBaseUrl,
                                       QObject* parent)
    : QObject(parent), m_connections(provider(defaults), supabase, http, defaults, center, clock,
                                     std::move(openBrowser)),
      m_http(http), m_apiBaseUrl(std::move(apiBaseUrl)), m_settings(defaults)
{
    QObject::connect(&m_connections, &ConnectionManager::rowsChanged, this,
                     &TodoistAuthManager::rebuildAccounts);
    QObject::connect(&m_connections, &ConnectionManager::stateChanged, this,
                     &TodoistAuthManager::stateChanged);
    rebuildAccounts();
}

QString TodoistAuthManager::cacheKey(const QString& todoistUserId)
{
    return QStringLiteral("cachedSignals_todoist_") + todoistUserId;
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
    UserDefaults* store = &defaults;
    p.forgetRow = [store](const QJsonObject& row) {
        const QString key = cacheKey(row.value(QStringLiteral("todoist_user_id")).toString());
        store->remove(key);
        store->remove(key + QStringLiteral("_timestamp"));
        if (const auto id = json::parseUuid(row.value(QStringLiteral("id")).toString()))
            TodoistAccountSettingsManager(*store).remove(*id);
    };
    p.forgetAll = [store] {
        store->removeWithPrefix(QStringLiteral("cachedSignals_todoist_"));
        TodoistAccountSettingsManager(*store).removeAll();
    };
    return p;
}

void TodoistAuthManager::rebuildAccounts()
{
    QList<TodoistAccount> accounts = m_connections.records(&TodoistAccount::fromJson);
    if (accounts == m_accounts)
        return;
    m_accounts = std::move(accounts);
    Q_EMIT accountsChanged();
}

std::optional<TodoistAccount> TodoistAuthManager::account(const QUuid& id) const
{
    for (const TodoistAccount& candidate : m_accounts) {
        if (candidate.id == id)
            return candidate;
    }
    return std::nullopt;
}

QCoro::Task<QString> TodoistAuthManager::getAccessToken(QUuid accountId)
{
    const QJsonObject row =
        co_await m_connections.readRow(accountId, QStringLiteral("access_token"));
    const QString token = json::requireString(row, QStringLiteral("access_token"));
    // Todoist refused this token before: it is not sent again until a reconnect replaces it.
    if (m_connections.isRefused(accountId, token))
        throw TodoistAPIError::of(TodoistAPIError::Case::unauthorized);
    co_return token;
}

QCoro::Task<std::unique_ptr<TodoistAPIClient>> TodoistAuthManager::makeAPIClient(QUuid accountId,
                                                                                 CancelToken cancel)
{
    QPointer<TodoistAuthManager> self(this);
    const QString token = co_await getAccessToken(accountId);
    if (!self)
        throw OAuthError::make(OAuthError::Case::userCancelled);
    const std::optional<TodoistAccount> found = account(accountId);
    if (!found)
        throw OAuthError::make(OAuthError::Case::invalidResponse);
    co_return std::make_unique<TodoistAPIClient>(m_http, m_apiBaseUrl, *found, token,
                                                 m_settings.settings(accountId), cancel);
}

QCoro::Task<> TodoistAuthManager::closeTask(QString taskId, QUuid accountId)
{
    QPointer<TodoistAuthManager> self(this);
    const std::unique_ptr<TodoistAPIClient> client = co_await makeAPIClient(accountId);
    try {
        co_await client->closeTask(taskId);
    } catch (const TodoistAPIError& e) {
        // Todoist tokens do not expire: a refusal means the user has to reconnect.
        if (self && e.errorCase() == TodoistAPIError::Case::unauthorized)
            markRefused(accountId, client->accessToken());
        throw;
    }
}

} // namespace ovra
