#include "MicrosoftSource.h"

#include "Async.h"
#include "Clock.h"
#include "Log.h"
#include "MicrosoftAPIClient.h"
#include "MicrosoftAPIError.h"
#include "MicrosoftAuthManager.h"
#include "MicrosoftSignalMapper.h"

#include <QPointer>

namespace ovra {
namespace {

QString logComponent(const MicrosoftAccount& account)
{
    const QString label = account.label();
    return QStringLiteral("MicrosoftSource:") +
           (label.contains(QLatin1Char('@')) ? redact::email(label) : redact::text(label));
}

QCoro::Task<> stampLastSync(QPointer<MicrosoftAuthManager> auth, QUuid accountId)
{
    if (auth)
        co_await auth->updateLastSync(accountId);
}

} // namespace

MicrosoftSource::MicrosoftSource(MicrosoftAccount account, MicrosoftAuthManager& auth,
                                 HttpClient& http, UserDefaults& defaults, const Clock& clock,
                                 QUrl graphBaseUrl)
    : CachedAccountSource(defaults, clock, MicrosoftAuthManager::cacheKey(account.microsoftUserId),
                          logComponent(account), auth.connections(), account.id),
      m_account(std::move(account)), m_auth(auth), m_http(http),
      m_graphBaseUrl(std::move(graphBaseUrl))
{}

QCoro::Task<CachedAccountSource::Fetched> MicrosoftSource::fetchFromService(CancelToken cancel)
{
    m_accessToken.clear();
    m_accessToken = co_await m_auth.validAccessToken(m_account.id, cancel);
    MicrosoftFetchResult result;
    bool refused = false;
    try {
        MicrosoftAPIClient client(m_http, clock(), m_graphBaseUrl, m_account, m_accessToken,
                                  cancel);
        result = co_await client.fetchAll();
    } catch (const MicrosoftAPIError& e) {
        if (e.errorCase() != MicrosoftAPIError::Case::unauthorized)
            throw;
        refused = true;
    }
    if (refused) {
        // A token refused before its time (revoked, clocks apart) may still be renewable: one
        // refresh decides before the account is marked for re-authorisation.
        const QString stale = std::exchange(m_accessToken, QString());
        m_accessToken = co_await m_auth.refreshAfterRefusal(m_account.id, stale, cancel);
        MicrosoftAPIClient client(m_http, clock(), m_graphBaseUrl, m_account, m_accessToken,
                                  cancel);
        result = co_await client.fetchAll();
    }
    const MicrosoftSignalMapper mapper(m_account, clock().now(), clock().timeZone());
    co_return Fetched{mapper.makeSignals(result, m_account.enabledServices()),
                      QStringLiteral("Synced %1 emails, %2 events, %3 chats")
                          .arg(result.emails.size())
                          .arg(result.events.size())
                          .arg(result.chats.size())};
}

CachedAccountSource::Failure MicrosoftSource::describeFailure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const MicrosoftAPIError& e) {
        if (e.errorCase() == MicrosoftAPIError::Case::unauthorized) {
            // Sending the refused token again every sync would not help (and can lock the
            // account): it stays refused until a reconnect replaces it.
            if (!m_accessToken.isEmpty())
                m_auth.markRefused(m_account.id, m_accessToken);
            return Failure::unauthorized();
        }
        if (e.errorCase() == MicrosoftAPIError::Case::rateLimited)
            return Failure::rateLimited();
        return Failure::api(e.errorDescription());
    } catch (const std::exception& e) {
        return Failure::other(QString::fromUtf8(e.what()));
    }
}

void MicrosoftSource::afterSync()
{
    async::spawn(nullptr, stampLastSync(&m_auth, m_account.id),
                 QStringLiteral("Microsoft last sync"));
}

} // namespace ovra
