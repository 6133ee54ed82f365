#include "TickTickAuthManager.h"

#include "TickTickAPIClient.h"

namespace ovra {
namespace {

const QString kCachePrefix = QStringLiteral("cachedSignals_ticktick_");

} // namespace

TickTickAuthManager::TickTickAuthManager(SupabaseManager& supabase, HttpClient& http,
                                         UserDefaults& defaults, NotificationCenter& center,
                                         const Clock& clock,
                                         ConnectionManager::OpenBrowser openBrowser,
                                         QUrl apiBaseUrl, QObject* parent)
    : ServiceAccountManager(provider(defaults), supabase, http, defaults, center, clock,
                            std::move(openBrowser), std::move(apiBaseUrl), parent)
{}

QString TickTickAuthManager::cacheKey(const QString& tickTickUserId)
{
    return kCachePrefix + tickTickUserId;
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
    forgetCachedSignals(p, defaults, kCachePrefix, QStringLiteral("ticktick_user_id"));
    return p;
}

std::unique_ptr<TickTickAPIClient> TickTickAuthManager::makeClient(const TickTickAccount& account,
                                                                   const QString& token,
                                                                   CancelToken cancel)
{
    return std::make_unique<TickTickAPIClient>(http(), apiBaseUrl(), account, token, cancel);
}

} // namespace ovra
