#include "MicrosoftSource.h"

#include "Clock.h"
#include "Log.h"
#include "MicrosoftAPIClient.h"
#include "MicrosoftAPIError.h"
#include "MicrosoftAuthManager.h"
#include "MicrosoftSignalMapper.h"

namespace ovra {
namespace {

QString logComponent(const MicrosoftAccount& account)
{
    const QString label = account.label();
    return QStringLiteral("MicrosoftSource:") +
           (label.contains(QLatin1Char('@')) ? redact::email(label) : redact::text(label));
}

} // namespace

MicrosoftSource::MicrosoftSource(MicrosoftAccount account, MicrosoftAuthManager& auth,
                                 HttpClient& http, UserDefaults& defaults, const Clock& clock,
                                 QUrl graphBaseUrl)
    : CachedAccountSource(defaults, clock, MicrosoftAuthManager::cacheKey(account.serviceUserId),
                          logComponent(account), auth.connections(), account.id),
      m_account(std::move(account)), m_auth(auth), m_http(http),
      m_graphBaseUrl(std::move(graphBaseUrl))
{}

QCoro::Task<CachedAccountSource::Fetched> MicrosoftSource::fetchFromService(CancelToken cancel)
{
    QString token = co_await m_auth.validAccessToken(m_account.id, cancel);
    setAccessToken(token);
    MicrosoftFetchResult result;
    bool refused = false;
    try {
        MicrosoftAPIClient client(m_http, clock(), m_graphBaseUrl, m_account, token, cancel);
        result = co_await client.fetchAll();
    } catch (const MicrosoftAPIError& e) {
        if (e.errorCase() != MicrosoftAPIError::Case::unauthorized)
            throw;
        refused = true;
    }
    if (refused) {
        // A token refused before its time (revoked, clocks apart) may still be renewable: one
        // refresh decides before the account is marked for re-authorisation (the refresh marks
        // the old token itself when it fails).
        setAccessToken({});
        token = co_await m_auth.refreshAfterRefusal(m_account.id, token, cancel);
        setAccessToken(token);
        MicrosoftAPIClient client(m_http, clock(), m_graphBaseUrl, m_account, token, cancel);
        result = co_await client.fetchAll();
    }
    const MicrosoftSignalMapper mapper(m_account, clock().now(), clock().timeZone());
    co_return Fetched{mapper.makeSignals(result, m_account.enabledServices()),
                      QStringLiteral("Synced %1 emails, %2 events, %3 chats")
                          .arg(result.emails.size())
                          .arg(result.events.size())
                          .arg(result.chats.size())};
}

} // namespace ovra
