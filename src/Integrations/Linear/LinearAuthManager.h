#pragma once

#include "LinearOrganization.h"
#include "ServiceAccountManager.h"

namespace ovra {

class LinearAPIClient;

/// The signed-in user's connected Linear organizations (rows of `linear_connections`) and
/// their GraphQL clients.
class LinearAuthManager : public ServiceAccountManager<LinearOrganization, LinearAPIClient>
{
public:
    LinearAuthManager(SupabaseManager& supabase, HttpClient& http, UserDefaults& defaults,
                      NotificationCenter& center, const Clock& clock,
                      ConnectionManager::OpenBrowser openBrowser, QUrl apiBaseUrl,
                      QObject* parent = nullptr);

    /// Linear's table, function, callback and log words; removing a row removes its cached
    /// signals.
    static ConnectionProvider provider(UserDefaults& defaults);
    /// The user-defaults key of an organization's cached signals, by Linear's organization id.
    static QString cacheKey(const QString& linearOrganizationId);

    /// The organizations of the last successful load, in the back end's order.
    const QList<LinearOrganization>& organizations() const { return accounts(); }
    std::optional<LinearOrganization> organization(const QUuid& id) const { return account(id); }

protected:
    std::unique_ptr<LinearAPIClient> makeClient(const LinearOrganization& organization,
                                                const QString& token, CancelToken cancel) override;
};

} // namespace ovra
