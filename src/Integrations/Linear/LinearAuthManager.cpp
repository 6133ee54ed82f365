#include "LinearAuthManager.h"

#include "Json.h"
#include "LinearAPIClient.h"
#include "LinearAPIError.h"
#include "UserDefaults.h"

#include <QPointer>

namespace ovra {

LinearAuthManager::LinearAuthManager(SupabaseManager& supabase, HttpClient& http,
                                     UserDefaults& defaults, NotificationCenter& center,
                                     const Clock& clock, ConnectionManager::OpenBrowser openBrowser,
                                     QUrl apiBaseUrl, QObject* parent)
    : QObject(parent), m_connections(provider(defaults), supabase, http, defaults, center, clock,
                                     std::move(openBrowser)),
      m_http(http), m_apiBaseUrl(std::move(apiBaseUrl))
{
    QObject::connect(&m_connections, &ConnectionManager::rowsChanged, this,
                     &LinearAuthManager::rebuildOrganizations);
    QObject::connect(&m_connections, &ConnectionManager::stateChanged, this,
                     &LinearAuthManager::stateChanged);
    rebuildOrganizations();
}

QString LinearAuthManager::cacheKey(const QString& linearOrganizationId)
{
    return QStringLiteral("cachedSignals_linear_") + linearOrganizationId;
}

ConnectionProvider LinearAuthManager::provider(UserDefaults& defaults)
{
    ConnectionProvider p;
    p.component = QStringLiteral("LinearAuth");
    p.table = QStringLiteral("linear_connections");
    p.listColumns = QStringLiteral(
        "id,user_id,linear_user_id,linear_user_name,linear_user_email,linear_organization_id,"
        "linear_organization_name,linear_organization_url_key,token_type,scope,expires_at,"
        "metadata,created_at,updated_at,last_sync_at");
    p.function = QStringLiteral("linear-oauth");
    p.callbackHost = QStringLiteral("linear");
    p.callbackIdKey = QStringLiteral("organization_id");
    p.callbackNameKey = QStringLiteral("organization");
    p.serviceName = QStringLiteral("Linear");
    p.rowNoun = QStringLiteral("organization");
    p.callbackNoun = QStringLiteral("organization");
    p.listNoun = QStringLiteral("organizations");
    p.connectNotification = QStringLiteral("linearAuthDidConnect");
    p.disconnectNotification = QStringLiteral("linearAuthDidDisconnect");
    p.checkRow = [](const QJsonObject& row) { LinearOrganization::fromJson(row); };
    UserDefaults* store = &defaults;
    p.forgetRow = [store](const QJsonObject& row) {
        const QString key =
            cacheKey(row.value(QStringLiteral("linear_organization_id")).toString());
        store->remove(key);
        store->remove(key + QStringLiteral("_timestamp"));
    };
    p.forgetAll = [store] { store->removeWithPrefix(QStringLiteral("cachedSignals_linear_")); };
    return p;
}

void LinearAuthManager::rebuildOrganizations()
{
    QList<LinearOrganization> organizations = m_connections.records(&LinearOrganization::fromJson);
    if (organizations == m_organizations)
        return;
    m_organizations = std::move(organizations);
    Q_EMIT organizationsChanged();
}

std::optional<LinearOrganization> LinearAuthManager::organization(const QUuid& id) const
{
    for (const LinearOrganization& candidate : m_organizations) {
        if (candidate.id == id)
            return candidate;
    }
    return std::nullopt;
}

QCoro::Task<QString> LinearAuthManager::getAccessToken(QUuid organizationId)
{
    const QJsonObject row =
        co_await m_connections.readRow(organizationId, QStringLiteral("access_token"));
    const QString token = json::requireString(row, QStringLiteral("access_token"));
    // Linear refused this token before: it is not sent again until a reconnect replaces it.
    if (m_connections.isRefused(organizationId, token))
        throw LinearAPIError::of(LinearAPIError::Case::unauthorized);
    co_return token;
}

QCoro::Task<std::unique_ptr<LinearAPIClient>> LinearAuthManager::makeAPIClient(QUuid organizationId,
                                                                               CancelToken cancel)
{
    QPointer<LinearAuthManager> self(this);
    const QString token = co_await getAccessToken(organizationId);
    if (!self)
        throw OAuthError::make(OAuthError::Case::userCancelled);
    const std::optional<LinearOrganization> found = organization(organizationId);
    if (!found)
        throw OAuthError::make(OAuthError::Case::invalidResponse);
    co_return std::make_unique<LinearAPIClient>(m_http, m_apiBaseUrl, *found, token, cancel);
}

} // namespace ovra
