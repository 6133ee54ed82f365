#include "MicrosoftAuthManager.h"

#include "Clock.h"
#include "ErrorText.h"
#include "HttpClient.h"
#include "Json.h"
#include "Log.h"
#include "MicrosoftAPIError.h"
#include "NotificationCenter.h"
#include "ServiceAuthManager.h"
#include "UserDefaults.h"

#include <QJsonDocument>
#include <QPointer>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("MicrosoftAuth");
const QString kCachePrefix = QStringLiteral("cachedSignals_microsoft_");

/// Back-end timestamps with or without a fraction, "Z", an offset or no zone (UTC).
std::optional<QDateTime> parseExpiry(const QString& text)
{
    if (auto t = json::parseTimestamp(text))
        return t;
    return json::parseTimestamp(text + QLatin1Char('Z'));
}

} // namespace

MicrosoftAuthManager::MicrosoftAuthManager(SupabaseManager& supabase, HttpClient& http,
                                           UserDefaults& defaults, NotificationCenter& center,
                                           const Clock& clock,
                                           ConnectionManager::OpenBrowser openBrowser,
                                           QObject* parent)
    : QObject(parent), m_connections(provider(defaults), supabase, http, defaults, center, clock,
                                     std::move(openBrowser)),
      m_defaults(defaults), m_center(center), m_clock(clock)
{
    QObject::connect(&m_connections, &ConnectionManager::rowsChanged, this,
                     &MicrosoftAuthManager::rebuildAccounts);
    QObject::connect(&m_connections, &ConnectionManager::stateChanged, this,
                     &MicrosoftAuthManager::stateChanged);
    QObject::connect(&m_connections, &ConnectionManager::refusalsChanged, this,
                     &MicrosoftAuthManager::refusalsChanged);
    rebuildAccounts();
}

QString MicrosoftAuthManager::cacheKey(const QString& microsoftUserId)
{
    return kCachePrefix + microsoftUserId;
}

ConnectionProvider MicrosoftAuthManager::provider(UserDefaults& defaults)
{
    ConnectionProvider p;
    p.component = kComponent;
    p.table = QStringLiteral("microsoft_connections");
    p.listColumns = QStringLiteral(
        "id,user_id,microsoft_user_id,microsoft_user_name,microsoft_user_email,token_type,scope,"
        "expires_at,metadata,created_at,updated_at,last_sync_at");
    p.function = QStringLiteral("microsoft-oauth");
    p.callbackHost = kCallbackHost;
    p.callbackIdKey = QStringLiteral("microsoft_user_id");
    p.callbackNameKey = QStringLiteral("email");
    p.serviceName = QStringLiteral("Microsoft");
    p.rowNoun = QStringLiteral("account");
    p.callbackNoun = QStringLiteral("email");
    p.connectedNoun = QStringLiteral("account");
    p.listNoun = QStringLiteral("accounts");
    p.connectNotification = kConnectNotification;
    p.disconnectNotification = kDisconnectNotification;
    p.checkRow = [](const QJsonObject& row) { MicrosoftAccount::fromJson(row); };
    ServiceAuthManager::forgetCachedSignals(p, defaults, kCachePrefix,
                                            QStringLiteral("microsoft_user_id"));
    return p;
}

void MicrosoftAuthManager::rebuildAccounts()
{
    m_accounts = m_connections.records(&MicrosoftAccount::fromJson);
}

std::optional<MicrosoftAccount> MicrosoftAuthManager::account(const QUuid& id) const
{
    for (const MicrosoftAccount& candidate : m_accounts) {
        if (candidate.id == id)
            return candidate;
    }
    return std::nullopt;
}

QCoro::Task<bool> MicrosoftAuthManager::connect(QString service)
{
    return m_connections.connect({{QStringLiteral("service"), service}});
}

QCoro::Task<> MicrosoftAuthManager::disableService(QString service, QUuid accountId)
{
    if (!m_connections.isSignedIn())
        co_return;
    const std::optional<MicrosoftAccount> found = account(accountId);
    if (!found)
        co_return;
    QStringList remaining = found->enabledServices();
    remaining.removeDuplicates();
    remaining.removeAll(service);
    if (remaining.isEmpty()) {
        co_await m_connections.disconnect(accountId);
        co_return;
    }
    QPointer<MicrosoftAuthManager> self(this);
    const SessionScope scope = m_connections.session();
    try {
        // Merged into what the row holds now, so members written elsewhere are kept.
        const QJsonObject row =
            co_await m_connections.readRow(accountId, QStringLiteral("metadata"));
        if (!self)
            co_return;
        QJsonObject metadata = row.value(QStringLiteral("metadata")).toObject();
        metadata.insert(QStringLiteral("enabled_services"), QJsonArray::fromStringList(remaining));
        QJsonObject values;
        values.insert(QStringLiteral("metadata"), metadata);
        co_await m_connections.updateRow(accountId, values);
    } catch (const std::exception& e) {
        if (self)
            log::error(kComponent,
                       QStringLiteral("Failed to disable service: ") + loggableError(e));
        co_return;
    }
    if (!self || !scope.isActive())
        co_return;
    log::info(kComponent, QStringLiteral("Disabled service %1 for account: %2")
                              .arg(service, json::uuidString(accountId)));
    // The cached signals hold the service's items.
    m_defaults.remove(cacheKey(found->serviceUserId));
    m_defaults.remove(cacheKey(found->serviceUserId) + QStringLiteral("_timestamp"));
    co_await m_connections.loadRows();
    if (!self)
        co_return;
    m_center.post(m_connections.provider().disconnectNotification, QVariant::fromValue(accountId));
}

QCoro::Task<QString> MicrosoftAuthManager::validAccessToken(QUuid accountId, CancelToken cancel)
{
    QPointer<MicrosoftAuthManager> self(this);
    const QJsonObject row = co_await m_connections.readRow(
        accountId, QStringLiteral("access_token,refresh_token,expires_at"));
    if (!self)
        throw OAuthError::make(OAuthError::Case::userCancelled);
    const QString accessToken = json::requireString(row, QStringLiteral("access_token"));
    // Graph refused this token before: it is not sent again until a reconnect replaces it.
    if (m_connections.isRefused(accountId, accessToken))
        throw MicrosoftAPIError::of(MicrosoftAPIError::Case::unauthorized);
    // Another token than the refused one: the user has reconnected meanwhile.
    m_connections.clearRefusal(accountId);
    const std::optional<QString> expiresAt =
        json::optionalString(row, QStringLiteral("expires_at"));
    if (!expiresAt)
        co_return accessToken;
    // An expiry that cannot be read is treated as passed: refreshing is safe, failing is not.
    const std::optional<QDateTime> expiry = parseExpiry(*expiresAt);
    if (expiry && expiry->addSecs(-kExpiryMarginSeconds) >= m_clock.now())
        co_return accessToken;
    const std::optional<QString> refreshToken =
        json::optionalString(row, QStringLiteral("refresh_token"));
    if (!refreshToken) {
        log::error(kComponent, QStringLiteral("Token expired but no refresh token available"));
        throw OAuthError::make(OAuthError::Case::noRefreshToken);
    }
    log::info(kComponent, QStringLiteral("Token expired, refreshing..."));
    co_return co_await refreshAccessToken(accountId, accessToken, cancel);
}

QCoro::Task<> MicrosoftAuthManager::recheckRefusal(QUuid accountId)
{
    if (!needsReauth(accountId))
        co_return;
    QPointer<MicrosoftAuthManager> self(this);
    try {
        const QJsonObject row =
            co_await m_connections.readRow(accountId, QStringLiteral("access_token"));
        if (self && !m_connections.isRefused(
                        accountId, json::requireString(row, QStringLiteral("access_token"))))
            m_connections.clearRefusal(accountId);
    } catch (const std::exception& e) {
        log::error(kComponent, QStringLiteral("Reconnected token not read: ") + loggableError(e));
    }
}

QCoro::Task<QString>
MicrosoftAuthManager::refreshAfterRefusal(QUuid accountId, QString refusedToken, CancelToken cancel)
{
    QPointer<MicrosoftAuthManager> self(this);
    const QJsonObject row =
        co_await m_connections.readRow(accountId, QStringLiteral("refresh_token"));
    if (!self)
        throw OAuthError::make(OAuthError::Case::userCancelled);
    const std::optional<QString> refreshToken =
        json::optionalString(row, QStringLiteral("refresh_token"));
    if (!refreshToken)
        throw MicrosoftAPIError::of(MicrosoftAPIError::Case::unauthorized);
    log::info(kComponent, QStringLiteral("Token refused, refreshing once..."));
    co_return co_await refreshAccessToken(accountId, refusedToken, cancel);
}

QCoro::Task<QString> MicrosoftAuthManager::refreshAccessToken(QUuid accountId,
                                                              QString staleAccessToken,
                                                              CancelToken cancel)
{
    QPointer<MicrosoftAuthManager> self(this);
    // The back end trades the refresh token with the app registration's client secret, which
    // a confidential registration requires and this machine never holds.
    const QList<QPair<QString, QString>> query{
        {QStringLiteral("connection_id"), json::uuidString(accountId)}};
    const HttpResult reply = co_await m_connections.callFunction(
        QByteArrayLiteral("POST"), QStringLiteral("refresh"), query, cancel);
    if (!self)
        throw OAuthError::make(OAuthError::Case::userCancelled);
    if (reply.isTransportError())
        throw OAuthError::networkError(HttpClient::errorName(*reply.error));
    const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
    const QString error = answer.value(QStringLiteral("error")).toString();
    if (reply.status != 200 || !answer.value(QStringLiteral("access_token")).isString()) {
        log::error(kComponent, QStringLiteral("Token refresh failed: HTTP %1").arg(reply.status));
        // The refresh token itself was refused: the user has to reconnect, and asking again
        // with it every sync would not help.
        if (error == QLatin1String("invalid_grant")) {
            m_connections.markRefused(accountId, staleAccessToken);
            throw MicrosoftAPIError::of(MicrosoftAPIError::Case::unauthorized);
        }
        if (reply.status == 401)
            throw OAuthError::make(OAuthError::Case::notAuthenticated);
        throw OAuthError::tokenRefreshFailed(
            error.isEmpty() ? QStringLiteral("HTTP %1").arg(reply.status) : error);
    }
    log::info(kComponent, QStringLiteral("Token refreshed successfully, expires at ") +
                              answer.value(QStringLiteral("expires_at")).toString());
    co_return answer.value(QStringLiteral("access_token")).toString();
}

} // namespace ovra
