#pragma once

#include "CancelToken.h"
#include "MicrosoftAccount.h"
#include "SignalSourceError.h"
#include "SignalSourceProtocol.h"

#include <QUrl>
#include <exception>
#include <memory>

namespace ovra {

class Clock;
class HttpClient;
class MicrosoftAuthManager;
class UserDefaults;

/// The Outlook mail and events and Teams chats of one connected Microsoft account as signals.
/// Answers from its cache while that is younger than five minutes and not empty (refreshing it
/// in the background), else fetches from Graph. On failure it answers with its stale cache and
/// says why in its status; a token Graph refused marks the account for re-authorisation.
class MicrosoftSource : public SignalSourceProtocol,
                        public std::enable_shared_from_this<MicrosoftSource>
{
public:
    static constexpr qint64 kCacheFreshnessSeconds = 300;

    MicrosoftSource(MicrosoftAccount account, MicrosoftAuthManager& auth, HttpClient& http,
                    UserDefaults& defaults, const Clock& clock, QUrl graphBaseUrl);

    SignalSource sourceType() const override { return SignalSource::outlook; }
    std::optional<QDateTime> lastSyncDate() const override { return m_lastSyncDate; }
    SyncStatus syncStatus() const override { return m_syncStatus; }
    /// Throws SignalSourceError when there is nothing to answer with.
    QCoro::Task<QList<Signal>> fetchSignals() override;
    /// Aborts the requests in flight; what they bring is not cached.
    void abandonFetch() override;

    QCoro::Task<QList<Signal>> fetchFromGraph();
    bool isConnected() const;
    const MicrosoftAccount& account() const { return m_account; }
    const QList<Signal>& cachedSignals() const { return m_cachedSignals; }
    void loadCache();
    void saveCache();

private:
    /// Logs and records that the account is gone; the error to throw.
    SignalSourceError notConnected();
    QList<Signal> answerFailure(const std::exception_ptr& error, const QString& refusedToken);
    QString logComponent() const;

    MicrosoftAccount m_account;
    MicrosoftAuthManager& m_auth;
    HttpClient& m_http;
    UserDefaults& m_defaults;
    const Clock& m_clock;
    QUrl m_graphBaseUrl;
    std::optional<QDateTime> m_lastSyncDate;
    SyncStatus m_syncStatus = SyncStatus::neverSynced();
    QList<Signal> m_cachedSignals;
    std::optional<QDateTime> m_cacheTimestamp;
    CancelToken m_cancel;
    quint64 m_generation = 0;
};

} // namespace ovra
