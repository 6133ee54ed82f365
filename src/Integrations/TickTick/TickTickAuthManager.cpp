#include "TickTickAuthManager.h"

#include "Json.h"
#include "TickTickAPIClient.h"
#include "TickTickAPIError.h"
#include "UserDefaults.h"

#include <QPointer>

namespace ovra {

TickTickAuthManager::TickTickAuthManager(SupabaseManager& supabase, HttpClient& http,
                                         UserDefaults& defaults, NotificationCenter& center,
                                         const Clock& clock,
                                         ConnectionManager::OpenBrowser openBrowser,
                                         QUrl apiBaseUrl, QObject* parent)
    : QObject(parent), m_connections(provider(defaults), supabase, http, defaults, center, clock,
                                     std::move(openBrowser)),
      m_http(http), m_apiBaseUrl(std::move(apiBaseUrl))
{
    QObject::connect(&m_connections, &ConnectionManager::rowsChanged, this,
                     &TickTickAuthManager::rebuildAccounts);
    QObject::connect(&m_connections, &ConnectionManager::stateChanged, this,
                     &TickTickAuthManager::stateChanged);
    rebuildAccounts();
}

QString TickTickAuthManager::cacheKey(const QString& tickTickUserId)
{
    return QStringLiteral("cachedSignals_ticktick_") + tickTickUserId;
}

ConnectionProvider TickTickAuthManager::provider(UserDefaults& defaults)
{
    ConnectionProvider p;
    p.component = QStringLiteral("TickTickAuth");
    p.table = QStringLiteral("ticktick_connections");
    p.listColumns = QStringLiteral(
        "id,user_id,ticktick_user_id,ticktick_user_name,ticktick_user_email,token_type,scope,"
        "created_at,updated_at,last_sync_at");
    p.function = QStringLiteral("ticktick-oauth");
    p.callbackHost = QStringLiteral("ticktick");
    // TickTick names no account: the callback carries the row's id and no name.
    p.callbackIdKey = QStringLiteral("account_id");
    p.callbackNameKey = QStringLiteral("user");
    p.serviceName = QStringLiteral("TickTick");
    p.rowNoun = QStringLiteral("account");
    p.callbackNoun = QStringLiteral("user");
    p.listNoun = QStringLiteral("accounts");
    p.connectNotification = QStringLiteral("tickTickAuthDidConnect");
    p.disconnectNotification = QStringLiteral("tickTickAuthDidDisconnect");
    p.checkRow = [](const QJsonObject& row) { TickTickAccount::fromJson(row); };
    UserDefaults* store = &defaults;
    p.forgetRow = [store](const QJsonObject& row) {
        const QString key = cacheKey(row.value(QStringLiteral("ticktick_user_id")).toString());
        store->remove(key);
        store->remove(key + QStringLiteral("_timestamp"));
    };
    p.forgetAll = [store] { store->removeWithPrefix(QStringLiteral("cachedSignals_ticktick_")); };
    return p;
}

void TickTickAuthManager::rebuildAccounts()
{
    QList<TickTickAccount> accounts = m_connections.records(&TickTickAccount::fromJson);
    if (accounts == m_accounts)
        return;
    m_accounts = std::move(accounts);
    Q_EMIT accountsChanged();
}

std::optional<TickTickAccount> TickTickAuthManager::account(const QUuid& id) const
{
    for (const TickTickAccount& candidate : m_accounts) {
        if (candidate.id == id)
            return candidate;
    }
    return std::nullopt;
}

QCoro::Task<QString> TickTickAuthManager::getAccessToken(QUuid accountId)
{
    const QJsonObject row =
        co_await m_connections.readRow(accountId, QStringLiteral("access_token"));
    const QString token = json::requireString(row, QStringLiteral("access_token"));
    // TickTick refused this token before: it is not sent again until a reconnect replaces it.
    if (m_connections.isRefused(accountId, token))
        throw TickTickAPIError::of(TickTickAPIError::Case::unauthorized);
    co_return token;
}

QCoro::Task<std::unique_ptr<TickTickAPIClient>>
TickTickAuthManager::makeAPIClient(QUuid accountId, CancelToken cancel)
{
    QPointer<TickTickAuthManager> self(this);
    const QString token = co_await getAccessToken(accountId);
    if (!self)
        throw OAuthError::make(OAuthError::Case::userCancelled);
    const std::optional<TickTickAccount> found = account(accountId);
    if (!found)
        throw OAuthError::make(OAuthError::Case::invalidResponse);
    co_return std::make_unique<TickTickAPIClient>(m_http, m_apiBaseUrl, *found, token, cancel);
}

} // namespace ovra
