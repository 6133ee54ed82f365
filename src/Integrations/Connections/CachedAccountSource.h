#pragma once

#include "CancelToken.h"
#include "SessionScope.h"
#include "SignalCache.h"
#include "SignalSourceError.h"
#include "SignalSourceProtocol.h"

#include <QString>
#include <QUuid>
#include <exception>
#include <memory>

class QLocale;

namespace ovra {

class Clock;
class ConnectionManager;
class UserDefaults;

/// The shape every connected service's source shares: one source per account, made anew at
/// each sync, answering from its stored cache while that is younger than five minutes and not
/// empty (refreshing it in the background), else asking the service. A failure answers with the
/// stale cache and says why in the status; it throws only when there is nothing to answer with.
/// Of two fetches of the same account, an older one never overwrites the cache a newer one
/// wrote, and a fetch of an account that went away or of a session that ended meanwhile writes
/// nothing (no cache, no refusal mark, no last-sync stamp).
class CachedAccountSource : public SignalSourceProtocol,
                            public std::enable_shared_from_this<CachedAccountSource>
{
public:
    std::optional<QDateTime> lastSyncDate() const override { return m_lastSyncDate; }
    SyncStatus syncStatus() const override { return m_syncStatus; }
    /// Throws SignalSourceError when there is nothing to answer with.
    QCoro::Task<QList<Signal>> fetchSignals() override;
    /// Aborts the requests in flight; what they bring is not cached.
    void abandonFetch() override;

    /// Asks the service now (also the background refresh after a fresh answer).
    QCoro::Task<QList<Signal>> fetchFresh();
    const QList<Signal>& cachedSignals() const { return m_cache.signalList; }
    void loadCache();
    void saveCache();

protected:
    /// What one fetch brought: the signals and the line that reports it ("Synced 3 items").
    struct Fetched
    {
        QList<Signal> signalList;
        QString summary;

        /// Each of `records` as `toSignal` makes it, reported as "Synced <n> <noun>, cache
        /// updated".
        template <typename Record, typename ToSignal>
        static Fetched of(const QList<Record>& records, const QString& noun, ToSignal toSignal)
        {
            Fetched fetched;
            for (const Record& record : records)
                fetched.signalList.append(toSignal(record));
            fetched.summary = QStringLiteral("Synced %1 %2, cache updated")
                                  .arg(QString::number(records.size()), noun);
            return fetched;
        }
    };

    /// `cacheKey` names the user-defaults entries ("_timestamp" holds the cache time);
    /// `component` prefixes the log lines ("NotionSource:Acme"); the account is the row `rowId`
    /// of `connections`, and the source belongs to the session `connections` is in when made.
    CachedAccountSource(UserDefaults& defaults, const Clock& clock, QString cacheKey,
                        QString component, ConnectionManager& connections, QUuid rowId);
    /// A source whose account is kept here rather than as a back-end row: it belongs to
    /// `session`, and overrides isConnected(), describeFailure() and afterSync().
    CachedAccountSource(UserDefaults& defaults, const Clock& clock, QString cacheKey,
                        QString component, SessionScope session);

    /// A task's snippet: the detail line, then " | " and the first 200 characters of `text`;
    /// without details the first 300 characters of `text`; none when both are empty.
    static std::optional<QString> taskSnippet(const QString& details,
                                              const std::optional<QString>& text);
    /// A task's due date for its detail line, in the clock's zone and the locale's medium style:
    /// "Due: Mar 4, 2024", and ", 9:30 AM" after it when the task is due at a time of day.
    QString dueDetail(const QDateTime& due, bool atTime, const QLocale& locale) const;
    /// Due before `now`, or on `now`'s day in the clock's zone.
    bool isDueByToday(const std::optional<QDateTime>& due, const QDateTime& now) const;

    /// Still in the manager's list (not removed, not signed out).
    virtual bool isConnected() const;
    /// "Account not connected", "Workspace not connected".
    virtual QString notConnectedText() const;
    /// Reads the service; throws its errors. `cancel` ends the requests of an abandoned fetch.
    virtual QCoro::Task<Fetched> fetchFromService(CancelToken cancel) = 0;
    /// Whether answering from the fresh cache also asks the service in the background; a
    /// source that says no asks only once the cache is due.
    virtual bool refreshesFreshCache() const { return true; }

    const Clock& clock() const { return m_clock; }
    const QString& component() const { return m_component; }
    /// The token of the fetch in flight, marked refused when the service refuses it; each
    /// fetch starts without one.
    void setAccessToken(QString token) { m_accessToken = std::move(token); }

    /// How a failure shows: the status it leaves, the error thrown without a cache, and the
    /// lines logged (error level, then info level when the cache answers).
    struct Failure
    {
        SyncStatus status;
        SignalSourceError error;
        QString logLine;
        QString staleLine;

        /// The service refused the credential: needs re-authorisation.
        static Failure unauthorized();
        static Failure rateLimited();
        /// The service answered with an error of its own (`description` is its text).
        static Failure api(const QString& description);
        /// Anything else: the transport, the back end, a reply that did not decode.
        static Failure other(const QString& description);
    };

    /// Sorts a failure of fetchFromService(): a ServiceAPIError by its case, anything else as
    /// "Error: "; a refusal marks the token of the fetch refused, as the same token would be
    /// refused every sync.
    virtual Failure describeFailure(const std::exception_ptr& error);
    /// Stamps the row's last sync in the background (the sync does not wait for it).
    virtual void afterSync();

private:
    SignalSourceError notConnected();
    QList<Signal> answerFailure(const std::exception_ptr& error);

    const Clock& m_clock;
    SessionScope m_session;
    QString m_cacheKey;
    QString m_component;
    ConnectionManager* m_connections = nullptr;
    QUuid m_rowId;
    QString m_accessToken;
    std::optional<QDateTime> m_lastSyncDate;
    SyncStatus m_syncStatus = SyncStatus::neverSynced();
    SignalCache m_cache;
    CancelToken m_cancel;
    quint64 m_generation = 0;
};

} // namespace ovra
