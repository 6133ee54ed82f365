#include "LinearAuthManager.h"

#include "LinearAPIClient.h"

namespace ovra {
namespace {

const QString kCachePrefix = QStringLiteral("cachedSignals_linear_");

} // namespace

LinearAuthManager::LinearAuthManager(SupabaseManager& supabase, HttpClient& http,
                                     UserDefaults& defaults, NotificationCenter& center,
                                     const Clock& clock, ConnectionManager::OpenBrowser openBrowser,
                                     QUrl apiBaseUrl, QObject* parent)
    : ServiceAccountManager(provider(defaults), supabase, http, defaults, center, clock,
                            std::move(openBrowser), std::move(apiBaseUrl), parent)
{}

QString LinearAuthManager::cacheKey(const QString& linearOrganizationId)
{
    return kCachePrefix + linearOrganizationId;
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
    forgetCachedSignals(p, defaults, kCachePrefix, QStringLiteral("linear_organization_id"));
    return p;
}

std::unique_ptr<LinearAPIClient>
LinearAuthManager::makeClient(const LinearOrganization& organization, const QString& token,
                              CancelToken cancel)
{
    return std::make_unique<LinearAPIClient>(http(), apiBaseUrl(), organization, token, cancel);
}

} // namespace ovra
