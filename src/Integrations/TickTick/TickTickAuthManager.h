#pragma once

#include "ServiceAccountManager.h"
#include "TickTickAccount.h"

namespace ovra {

class TickTickAPIClient;

/// The signed-in user's connected TickTick accounts (rows of `ticktick_connections`) and their
/// API clients.
class TickTickAuthManager : public ServiceAccountManager<TickTickAccount, TickTickAPIClient>
{
public:
    TickTickAuthManager(SupabaseManager& supabase, HttpClient& http, UserDefaults& defaults,
                        NotificationCenter& center, const Clock& clock,
                        ConnectionManager::OpenBrowser openBrowser, QUrl apiBaseUrl,
                        QObject* parent = nullptr);

    /// TickTick's table, function, callback and log words; removing a row removes its cached
    /// signals.
    static ConnectionProvider provider(UserDefaults& defaults);
    /// The user-defaults key of an account's cached signals, by TickTick's user id.
    static QString cacheKey(const QString& tickTickUserId);

protected:
    std::unique_ptr<TickTickAPIClient>
    makeClient(const TickTickAccount& account, const QString& token, CancelToken cancel) override;
};

} // namespace ovra
