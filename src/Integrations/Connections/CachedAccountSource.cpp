#include "CachedAccountSource.h"

#include "Async.h"
#include "Clock.h"
#include "ConnectionManager.h"
#include "Log.h"
#include "ServiceAPIError.h"
#include "Text.h"

#include <QHash>
#include <QPointer>

namespace ovra {
namespace {

// Sources are made anew at every sync, and a background refresh outlives its sync: the order
// of the fetches of one cache is kept here, for the whole process.
struct CacheWriteOrder
{
    quint64 next = 0;
    QHash<QString, quint64> written;

    static CacheWriteOrder& instance()
    {
        static CacheWriteOrder order;
        return order;
    }
    quint64 begin() { return ++next; }
    /// False when a fetch that started later has already written the cache.
    bool commit(const QString& key, quint64 ticket)
    {
        quint64& last = written[key];
        if (ticket < last)
            return false;
        last = ticket;
        return true;
    }
};

// Holds the source until the refresh ends; its outcome only reaches the cache and the status.
QCoro::Task<> refreshInBackground(std::shared_ptr<CachedAccountSource> source)
{
    try {
        co_await source->fetchFresh();
    } catch (const std::exception&) {
        // The status already says what went wrong.
    }
}

QCoro::Task<> stampRow(QPointer<ConnectionManager> connections, QUuid rowId)
{
    if (connections)
        co_await connections->updateLastSync(rowId);
}

} // namespace

CachedAccountSource::Failure CachedAccountSource::Failure::unauthorized()
{
    return {SyncStatus::needsReauth(), SignalSourceError::authExpired(),
            QStringLiteral("Unauthorized - token may be expired"),
            QStringLiteral("Auth error, returning stale cache")};
}

CachedAccountSource::Failure CachedAccountSource::Failure::rateLimited()
{
    return {SyncStatus::error(QStringLiteral("Rate limited")), SignalSourceError::rateLimited(),
            QStringLiteral("Rate limited"), QStringLiteral("Rate limited, returning stale cache")};
}

CachedAccountSource::Failure CachedAccountSource::Failure::api(const QString& description)
{
    return {SyncStatus::error(description), SignalSourceError::networkError(description),
            QStringLiteral("API error: ") + description,
            QStringLiteral("API error, returning stale cache")};
}

CachedAccountSource::Failure CachedAccountSource::Failure::other(const QString& description)
{
    return {SyncStatus::error(description), SignalSourceError::networkError(description),
            QStringLiteral("Error: ") + description,
            QStringLiteral("Network error, returning stale cache")};
}

CachedAccountSource::Failure CachedAccountSource::describeFailure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ServiceAPIError& e) {
        if (e.errorCase() == ServiceAPIError::Case::unauthorized) {
            if (m_connections && !m_accessToken.isEmpty())
                m_connections->markRefused(m_rowId, m_accessToken);
            return Failure::unauthorized();
        }
        if (e.errorCase() == ServiceAPIError::Case::rateLimited)
            return Failure::rateLimited();
        return Failure::api(e.errorDescription());
    } catch (const std::exception& e) {
        return Failure::other(QString::fromUtf8(e.what()));
    }
}

std::optional<QString> CachedAccountSource::taskSnippet(const QString& details,
                                                        const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return details.isEmpty() ? std::nullopt : std::optional<QString>(details);
    if (details.isEmpty())
        return text::graphemePrefix(*text, 300);
    return details + QStringLiteral(" | ") + text::graphemePrefix(*text, 200);
}

QString CachedAccountSource::dueDetail(const QDateTime& due, bool atTime,
                                       const QLocale& locale) const
{
    const QDateTime local = due.toTimeZone(m_clock.timeZone());
    QString text = text::mediumDate(local.date(), locale);
    if (atTime)
        text += QStringLiteral(", ") + text::shortTime(local.time(), locale);
    return QStringLiteral("Due: ") + text;
}

bool CachedAccountSource::isDueByToday(const std::optional<QDateTime>& due,
                                       const QDateTime& now) const
{
    const QTimeZone zone = m_clock.timeZone();
    return due && (*due < now || due->toTimeZone(zone).date() == now.toTimeZone(zone).date());
}

CachedAccountSource::CachedAccountSource(UserDefaults& defaults, const Clock& clock,
                                         QString cacheKey, QString component,
                                         ConnectionManager& connections, QUuid rowId)
    : m_clock(clock), m_session(connections.session()), m_cacheKey(std::move(cacheKey)),
      m_component(std::move(component)), m_connections(&connections), m_rowId(rowId),
      m_cache(defaults, m_cacheKey)
{}

CachedAccountSource::CachedAccountSource(UserDefaults& defaults, const Clock& clock,
                                         QString cacheKey, QString component, SessionScope session)
    : m_clock(clock), m_session(std::move(session)), m_cacheKey(std::move(cacheKey)),
      m_component(std::move(component)), m_cache(defaults, m_cacheKey)
{}

bool CachedAccountSource::isConnected() const
{
    return m_connections && m_connections->row(m_rowId).has_value();
}

QString CachedAccountSource::notConnectedText() const
{
    return QStringLiteral("Account not connected");
}

void CachedAccountSource::afterSync()
{
    if (m_connections)
        async::spawn(nullptr, stampRow(m_connections, m_rowId), QStringLiteral("Last sync stamp"));
}

void CachedAccountSource::abandonFetch()
{
    m_cancel.cancel();
    m_cancel = CancelToken();
    ++m_generation;
}

QCoro::Task<QList<Signal>> CachedAccountSource::fetchSignals()
{
    log::info(m_component, QStringLiteral("Starting sync..."));
    if (!isConnected())
        throw notConnected();
    const QDateTime now = m_clock.now();
    if (m_cache.isFresh(now)) {
        log::info(
            m_component,
            QStringLiteral("Returning %1 cached signals (fresh)").arg(m_cache.signalList.size()));
        m_lastSyncDate = m_cache.timestamp;
        m_syncStatus = SyncStatus::ok();
        QList<Signal> cached = m_cache.signalList;
        if (refreshesFreshCache())
            async::spawn(nullptr, refreshInBackground(shared_from_this()),
                         m_component + QStringLiteral(" cache refresh"));
        co_return cached;
    }
    co_return co_await fetchFresh();
}

QCoro::Task<QList<Signal>> CachedAccountSource::fetchFresh()
{
    m_syncStatus = SyncStatus::syncing();
    const quint64 generation = m_generation;
    const quint64 ticket = CacheWriteOrder::instance().begin();
    const CancelToken cancel = m_cancel;
    Fetched fetched;
    std::exception_ptr failure;
    m_accessToken.clear();
    try {
        fetched = co_await fetchFromService(cancel);
    } catch (...) {
        failure = std::current_exception();
    }
    // The session ended meanwhile: what the fetch brought, a refusal too, is nobody's now.
    if (!m_session.isActive())
        throw notConnected();
    if (failure)
        co_return answerFailure(failure);
    // Given up meanwhile (a cancelled sync): nothing of it is kept.
    if (generation != m_generation)
        co_return std::move(fetched.signalList);
    // The account went away meanwhile (removed, signed out): its items are nobody's now.
    if (!isConnected())
        throw notConnected();
    m_lastSyncDate = m_clock.now();
    m_syncStatus = SyncStatus::ok();
    afterSync();
    if (CacheWriteOrder::instance().commit(m_cacheKey, ticket)) {
        m_cache.signalList = fetched.signalList;
        m_cache.timestamp = m_clock.now();
        saveCache();
    }
    log::info(m_component, fetched.summary);
    co_return std::move(fetched.signalList);
}

SignalSourceError CachedAccountSource::notConnected()
{
    log::error(m_component, notConnectedText());
    m_syncStatus = SyncStatus::error(notConnectedText());
    return SignalSourceError::notConnected();
}

QList<Signal> CachedAccountSource::answerFailure(const std::exception_ptr& error)
{
    const Failure failure = describeFailure(error);
    log::error(m_component, failure.logLine);
    m_syncStatus = failure.status;
    if (m_cache.signalList.isEmpty())
        throw failure.error;
    log::info(m_component, failure.staleLine);
    return m_cache.signalList;
}

void CachedAccountSource::loadCache()
{
    if (m_cache.load())
        log::info(m_component,
                  QStringLiteral("Loaded %1 cached signals").arg(m_cache.signalList.size()));
}

void CachedAccountSource::saveCache()
{
    m_cache.trySave(m_component + QStringLiteral(" signal cache"));
}

} // namespace ovra
