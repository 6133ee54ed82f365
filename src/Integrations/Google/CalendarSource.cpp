#include "CalendarSource.h"

#include "APIError.h"
#include "AccountManager.h"
#include "Async.h"
#include "CalendarEventSignal.h"
#include "Clock.h"
#include "Json.h"
#include "Log.h"
#include "SignalSourceError.h"

namespace ovra {

namespace {

// Holds the source until the refresh ends; it only updates the cache and the statuses.
QCoro::Task<> refreshInBackground(std::shared_ptr<CalendarSource> source)
{
    try {
        co_await source->fetchFromAPI();
    } catch (const SignalSourceError&) {
        // Already logged and recorded in the statuses; nobody waits for this refresh.
    }
}

QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const APIError& e) {
        return e.errorDescription();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

CalendarSource::CalendarSource(GoogleAccount account, CalendarAPIClient client,
                               AccountManager& accounts, UserDefaults& defaults, const Clock& clock)
    : m_account(std::move(account)), m_client(std::move(client)), m_accounts(accounts),
      m_clock(clock), m_cache(defaults, cacheKey())
{}

QString CalendarSource::logComponent() const
{
    QString label = QStringLiteral("Google Account");
    if (m_account.email)
        label = redact::email(*m_account.email);
    else if (m_account.displayName)
        label = redact::text(*m_account.displayName);
    return QStringLiteral("CalendarSource:") + label;
}

QString CalendarSource::cacheKey() const
{
    return QLatin1String(AccountManager::kCachePrefix) + json::uuidString(m_account.id);
}

void CalendarSource::abandonFetch()
{
    m_cancel.cancel();
    m_cancel = CancelToken();
}

QCoro::Task<QList<Signal>> CalendarSource::fetchSignals()
{
    if (!m_account.isEnabled) {
        m_syncStatus = SyncStatus::disabled();
        throw SignalSourceError::notConnected();
    }
    // An account in error is tried again; only a refused credential waits for a new sign-in.
    if (m_account.status == GoogleAccountStatus::needsReauth) {
        m_syncStatus = SyncStatus::needsReauth();
        throw SignalSourceError::authExpired();
    }
    const QDateTime now = m_clock.now();
    if (m_cache.isFresh(now)) {
        log::info(
            logComponent(),
            QStringLiteral("Returning %1 cached signals (fresh)").arg(m_cache.signalList.size()));
        m_lastSyncDate = m_cache.timestamp;
        m_syncStatus = SyncStatus::ok();
        QList<Signal> cached = m_cache.signalList; // taken before the refresh can replace it
        async::spawn(nullptr, refreshInBackground(shared_from_this()),
                     QStringLiteral("Calendar cache refresh"));
        co_return cached;
    }
    co_return co_await fetchFromAPI();
}

QCoro::Task<QList<Signal>> CalendarSource::fetchFromAPI()
{
    m_syncStatus = SyncStatus::syncing();
    const CancelToken cancel = m_cancel;
    QList<CalendarEvent> events;
    try {
        events = co_await m_client.fetchEvents(kDays, cancel);
    } catch (...) {
        if (cancel.isCancelled())
            throw SignalSourceError::networkError(QStringLiteral("cancelled"));
        co_return fallBack(std::current_exception());
    }
    QList<Signal> signalList;
    signalList.reserve(events.size());
    for (const CalendarEvent& event : std::as_const(events))
        signalList.append(makeSignal(event));
    // Given up meanwhile (a cancelled sync, a removed account): nothing is recorded or kept.
    if (cancel.isCancelled() || !m_accounts.account(m_account.id))
        co_return signalList;
    m_lastSyncDate = m_clock.now();
    m_syncStatus = SyncStatus::ok();
    m_accounts.updateLastSync(m_account.id);
    if (m_account.status != GoogleAccountStatus::ok) {
        m_account.status = GoogleAccountStatus::ok;
        m_accounts.updateStatus(m_account.id, GoogleAccountStatus::ok);
    }
    cacheFetched(signalList);
    log::info(logComponent(),
              QStringLiteral("Fetched %1 events, cache updated").arg(events.size()));
    co_return signalList;
}

// What a failed fetch leaves: the cached signals, whatever their age, or an error.
QList<Signal> CalendarSource::fallBack(const std::exception_ptr& error)
{
    const QString description = describe(error);
    if (errorKindOf(error) == ErrorKind::Auth) {
        log::info(logComponent(), QStringLiteral("OAuth error: ") + description);
        m_account.status = GoogleAccountStatus::needsReauth;
        m_syncStatus = SyncStatus::needsReauth();
        m_accounts.updateStatus(m_account.id, GoogleAccountStatus::needsReauth);
        if (m_cache.signalList.isEmpty())
            throw SignalSourceError::authExpired();
        return m_cache.signalList;
    }
    // Offline, a busy or failing server, an odd reply: the account stays on.
    log::info(logComponent(), QStringLiteral("Fetch failed: ") + description);
    m_syncStatus = SyncStatus::error(description);
    m_accounts.updateStatus(m_account.id, GoogleAccountStatus::error, description);
    if (m_cache.signalList.isEmpty())
        throw SignalSourceError::networkError(description);
    return m_cache.signalList;
}

Signal CalendarSource::makeSignal(const CalendarEvent& event) const
{
    return calendar::signalFromEvent(event, json::uuidString(m_account.id), m_clock);
}

void CalendarSource::cacheFetched(const QList<Signal>& signalList)
{
    m_cache.signalList = signalList;
    m_cache.timestamp = m_clock.now();
    saveCache();
}

void CalendarSource::loadCache()
{
    if (m_cache.load())
        log::info(logComponent(),
                  QStringLiteral("Loaded %1 cached signals").arg(m_cache.signalList.size()));
}

void CalendarSource::saveCache()
{
    m_cache.trySave(QStringLiteral("Calendar cache"));
}

} // namespace ovra
