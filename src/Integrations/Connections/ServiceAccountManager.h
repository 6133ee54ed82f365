#pragma once

#include "CancelToken.h"
#include "OAuthError.h"
#include "ServiceAuthManager.h"

#include <QList>
#include <QPointer>
#include <memory>
#include <optional>

namespace ovra {

/// A ServiceAuthManager whose rows are `Record`s (read by Record::fromJson), each with an API
/// client of type `Client`.
template <typename Record, typename Client> class ServiceAccountManager : public ServiceAuthManager
{
public:
    /// The records of the last successful load, in the back end's order.
    const QList<Record>& accounts() const { return m_accounts; }
    std::optional<Record> account(const QUuid& id) const
    {
        for (const Record& candidate : m_accounts) {
            if (candidate.id == id)
                return candidate;
        }
        return std::nullopt;
    }

    /// A client for the row. Throws as getAccessToken, and OAuthError::invalidResponse when the
    /// row is not in the list.
    QCoro::Task<std::unique_ptr<Client>> makeAPIClient(QUuid id, CancelToken cancel = {})
    {
        QPointer<ServiceAuthManager> self(this);
        const QString token = co_await getAccessToken(id);
        if (!self)
            throw OAuthError::make(OAuthError::Case::userCancelled);
        const std::optional<Record> found = account(id);
        if (!found)
            throw OAuthError::make(OAuthError::Case::invalidResponse);
        co_return makeClient(*found, token, std::move(cancel));
    }

protected:
    ServiceAccountManager(ConnectionProvider provider, SupabaseManager& supabase, HttpClient& http,
                          UserDefaults& defaults, NotificationCenter& center, const Clock& clock,
                          ConnectionManager::OpenBrowser openBrowser, QUrl apiBaseUrl,
                          QObject* parent)
        : ServiceAuthManager(std::move(provider), supabase, http, defaults, center, clock,
                             std::move(openBrowser), std::move(apiBaseUrl), parent)
    {
        QObject::connect(&connections(), &ConnectionManager::rowsChanged, this,
                         [this] { rebuildAccounts(); });
        rebuildAccounts();
    }

    /// The client of `record`, sending `token`.
    virtual std::unique_ptr<Client> makeClient(const Record& record, const QString& token,
                                               CancelToken cancel) = 0;

private:
    void rebuildAccounts() { m_accounts = connections().records(&Record::fromJson); }

    QList<Record> m_accounts;
};

} // namespace ovra
