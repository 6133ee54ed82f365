#include "ServiceAuthManager.h"

#include "Json.h"
#include "ServiceAPIError.h"
#include "UserDefaults.h"

namespace ovra {

ServiceAuthManager::ServiceAuthManager(ConnectionProvider provider, SupabaseManager& supabase,
                                       HttpClient& http, UserDefaults& defaults,
                                       NotificationCenter& center, const Clock& clock,
                                       ConnectionManager::OpenBrowser openBrowser, QUrl apiBaseUrl,
                                       QObject* parent)
    : QObject(parent), m_connections(std::move(provider), supabase, http, defaults, center, clock,
                                     std::move(openBrowser)),
      m_http(http), m_apiBaseUrl(std::move(apiBaseUrl))
{
    QObject::connect(&m_connections, &ConnectionManager::stateChanged, this,
                     &ServiceAuthManager::stateChanged);
}

void ServiceAuthManager::forgetCachedSignals(ConnectionProvider& provider, UserDefaults& defaults,
                                             const QString& cachePrefix, const QString& idColumn)
{
    UserDefaults* store = &defaults;
    provider.forgetRow = [store, cachePrefix, idColumn](const QJsonObject& row) {
        const QString key = cachePrefix + row.value(idColumn).toString();
        store->remove(key);
        store->remove(key + QStringLiteral("_timestamp"));
    };
    provider.forgetAll = [store, cachePrefix] { store->removeWithPrefix(cachePrefix); };
}

QCoro::Task<QString> ServiceAuthManager::getAccessToken(QUuid id)
{
    const QJsonObject row = co_await m_connections.readRow(id, QStringLiteral("access_token"));
    const QString token = json::requireString(row, QStringLiteral("access_token"));
    // The service refused this token before: it is not sent again until a reconnect replaces it.
    if (m_connections.isRefused(id, token))
        throw ServiceAPIError::of(ServiceAPIError::Case::unauthorized);
    co_return token;
}

} // namespace ovra
