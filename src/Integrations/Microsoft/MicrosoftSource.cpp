#include "MicrosoftSource.h"

#include "Async.h"
#include "Clock.h"
#include "Json.h"
#include "Log.h"
#include "MicrosoftAPIClient.h"
#include "MicrosoftAPIError.h"
#include "MicrosoftAuthManager.h"
#include "MicrosoftSignalMapper.h"
#include "SignalSourceError.h"
#include "UserDefaults.h"

#include <QJsonDocument>
#include <QPointer>

namespace ovra {
namespace {

// Holds the source until the refresh ends; its outcome only reaches the cache and the status.
QCoro::Task<> refreshInBackground(std::shared_ptr<MicrosoftSource> source)
{
    try {
        co_await source->fetchFromGraph();
    } catch (const std::exception&) {
        // The status already says what went wrong.
    }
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
    : m_account(std::move(account)), m_auth(auth), m_http(http), m_defaults(defaults),
      m_clock(clock), m_graphBaseUrl(std::move(graphBaseUrl))
{}

QString MicrosoftSource::logComponent() const
{
    const QString label = m_account.label();
    return QStringLiteral("MicrosoftSource:") +
           (label.contains(QLatin1Char('@')) ? redact::email(label) : redact::text(label));
}

bool MicrosoftSource::isConnected() const
{
    return m_auth.account(m_account.id).has_value();
}

void MicrosoftSource::abandonFetch()
{
    m_cancel.cancel();
    m_cancel = CancelToken();
    ++m_generation;
}

QCoro::Task<QList<Signal>> MicrosoftSource::fetchSignals()
{
    log::info(logComponent(), QStringLiteral("Starting sync..."));
    if (!isConnected())
        throw notConnected();
    const QDateTime now = m_clock.now();
    // A time stamp in the future counts as fresh: the age is negative.
    if (m_cacheTimestamp && m_cacheTimestamp->secsTo(now) < kCacheFreshnessSeconds &&
        !m_cachedSignals.isEmpty()) {
        log::info(
            logComponent(),
            QStringLiteral("Returning %1 cached signals (fresh)").arg(m_cachedSignals.size()));
        m_lastSyncDate = m_cacheTimestamp;
        m_syncStatus = SyncStatus::ok();
        QList<Signal> cached = m_cachedSignals;
        async::spawn(nullptr, refreshInBackground(shared_from_this()),
                     QStringLiteral("Microsoft cache refresh"));
        co_return cached;
    }
    co_return co_await fetchFromGraph();
}

QCoro::Task<QList<Signal>> MicrosoftSource::fetchFromGraph()
{
    m_syncStatus = SyncStatus::syncing();
    const quint64 generation = m_generation;
    const CancelToken cancel = m_cancel;
    QString accessToken;
    MicrosoftFetchResult result;
    try {
        accessToken = co_await m_auth.validAccessToken(m_account.id, cancel);
        MicrosoftAPIClient client(m_http, m_clock, m_graphBaseUrl, m_account, accessToken, cancel);
        result = co_await client.fetchAll();
    } catch (...) {
        co_return answerFailure(std::current_exception(), accessToken);
    }
    const MicrosoftSignalMapper mapper(m_account, m_clock.now(), m_clock.timeZone());
    QList<Signal> signalList = mapper.makeSignals(result, m_account.enabledServices());
    // Given up meanwhile (a cancelled sync): nothing of it is kept.
    if (generation != m_generation)
        co_return signalList;
    // The account went away meanwhile (removed, signed out): its items are nobody's now.
    if (!isConnected())
        throw notConnected();
    m_lastSyncDate = m_clock.now();
    m_syncStatus = SyncStatus::ok();
    async::spawn(nullptr, stampLastSync(&m_auth, m_account.id),
                 QStringLiteral("Microsoft last sync"));
    m_cachedSignals = signalList;
    m_cacheTimestamp = m_clock.now();
    saveCache();
    log::info(logComponent(), QStringLiteral("Synced %1 emails, %2 events, %3 chats")
                                  .arg(result.emails.size())
                                  .arg(result.events.size())
                                  .arg(result.chats.size()));
    co_return signalList;
}

SignalSourceError MicrosoftSource::notConnected()
{
    log::error(logComponent(), QStringLiteral("Account not connected"));
    m_syncStatus = SyncStatus::error(QStringLiteral("Account not connected"));
    return SignalSourceError::notConnected();
}

QList<Signal> MicrosoftSource::answerFailure(const std::exception_ptr& error,
                                             const QString& refusedToken)
{
    const QString component = logComponent();
    std::optional<SignalSourceError> thrown;
    try {
        std::rethrow_exception(error);
    } catch (const MicrosoftAPIError& e) {
        if (e.errorCase() == MicrosoftAPIError::Case::unauthorized) {
            log::error(component, QStringLiteral("Unauthorized - token may be expired"));
            m_syncStatus = SyncStatus::needsReauth();
            // Sending the refused token again every sync would not help (and can lock the
            // account): it stays refused until a reconnect replaces it.
            if (!refusedToken.isEmpty())
                m_auth.markRefused(m_account.id, refusedToken);
            thrown = SignalSourceError::authExpired();
        } else if (e.errorCase() == MicrosoftAPIError::Case::rateLimited) {
            log::error(component, QStringLiteral("Rate limited"));
            m_syncStatus = SyncStatus::error(QStringLiteral("Rate limited"));
            thrown = SignalSourceError::rateLimited();
        } else {
            log::error(component, QStringLiteral("API error: ") + e.errorDescription());
            m_syncStatus = SyncStatus::error(e.errorDescription());
            thrown = SignalSourceError::networkError(e.errorDescription());
        }
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        log::error(component, QStringLiteral("Error: ") + text);
        m_syncStatus = SyncStatus::error(text);
        thrown = SignalSourceError::networkError(text);
    }
    if (m_cachedSignals.isEmpty())
        throw *thrown;
    log::info(component, QStringLiteral("Returning stale cache"));
    return m_cachedSignals;
}

void MicrosoftSource::loadCache()
{
    const QString key = MicrosoftAuthManager::cacheKey(m_account.microsoftUserId);
    const std::optional<QByteArray> data = m_defaults.data(key);
    if (!data)
        return;
    try {
        const QJsonDocument document = QJsonDocument::fromJson(*data);
        if (!document.isArray())
            return;
        m_cachedSignals = Signal::listFromJson(document.array());
    } catch (const DecodeError&) {
        return;
    }
    m_cacheTimestamp = m_defaults.date(key + QStringLiteral("_timestamp"));
    log::info(logComponent(),
              QStringLiteral("Loaded %1 cached signals").arg(m_cachedSignals.size()));
}

void MicrosoftSource::saveCache()
{
    const QString key = MicrosoftAuthManager::cacheKey(m_account.microsoftUserId);
    m_defaults.tryTransaction(QStringLiteral("Microsoft signal cache"), [&] {
        m_defaults.setData(
            key, QJsonDocument(Signal::listToJson(m_cachedSignals)).toJson(QJsonDocument::Compact));
        if (m_cacheTimestamp)
            m_defaults.setDate(key + QStringLiteral("_timestamp"), *m_cacheTimestamp);
        else
            m_defaults.remove(key + QStringLiteral("_timestamp"));
    });
}

} // namespace ovra
