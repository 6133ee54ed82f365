#pragma once

#include "Async.h"
#include "IMAPAccount.h"
#include "IMAPEmail.h"
#include "SignalCache.h"
#include "SignalSourceProtocol.h"

#include <exception>
#include <functional>
#include <memory>

namespace ovra {

class Clock;
class IMAPAccountManager;
class IMAPClient;
class IMAPKeychainManager;
class UserDefaults;

/// The recent INBOX mail of one IMAP account as signals. Answers from its cache while that is
/// younger than five minutes (refreshing it in the background), else fetches the last three
/// days. Caches in "cachedSignals_imap_<ID>" and "..._timestamp". A fetch asked for while one
/// runs joins it, so an account has one login at a time.
class IMAPSource : public SignalSourceProtocol, public std::enable_shared_from_this<IMAPSource>
{
public:
    static constexpr int kFetchLimit = 25;
    static constexpr int kDaysBack = 3;

    IMAPSource(IMAPAccount account, IMAPClient& client, IMAPKeychainManager& keychain,
               UserDefaults& defaults, Clock& clock);

    /// One source per enabled account of `manager`, each with its stored cache loaded. The
    /// engine calls this at every sync.
    static QList<std::shared_ptr<IMAPSource>> makeSources(const IMAPAccountManager& manager,
                                                          IMAPClient& client,
                                                          IMAPKeychainManager& keychain,
                                                          UserDefaults& defaults, Clock& clock);

    SignalSource sourceType() const override { return SignalSource::imap; }
    std::optional<QDateTime> lastSyncDate() const override { return m_lastSyncDate; }
    SyncStatus syncStatus() const override { return m_syncStatus; }
    /// The fetches in flight end without touching the cache.
    void abandonFetch() override { ++m_fetchGeneration; }
    /// Throws SignalSourceError; never answers a failed fetch with the stale cache.
    QCoro::Task<QList<Signal>> fetchSignals() override;
    QCoro::Task<QList<Signal>> fetchFromServer();
    bool isFetching() const { return m_inFlight.has_value(); }
    /// Called once the server refuses the stored password.
    void setOnPasswordRefused(std::function<void(const QString& message)> handler)
    {
        m_onPasswordRefused = std::move(handler);
    }

    const IMAPAccount& account() const { return m_account; }
    const QList<Signal>& cachedSignals() const { return m_cache.signalList; }
    void loadCache();
    void saveCache();

    Signal makeSignal(const IMAPEmail& email) const;
    static bool isNoise(const IMAPEmail& email);

private:
    struct FetchOutcome
    {
        QList<Signal> signalList;
        std::exception_ptr error;
    };

    QCoro::Task<QList<Signal>> fetchOnce();
    QString logComponent() const;
    QString cacheKey() const;

    IMAPAccount m_account;
    IMAPClient& m_client;
    IMAPKeychainManager& m_keychain;
    Clock& m_clock;
    std::optional<QDateTime> m_lastSyncDate;
    SyncStatus m_syncStatus = SyncStatus::neverSynced();
    SignalCache m_cache;
    /// Moved on by abandonFetch(); a fetch that started under an older value is given up.
    quint64 m_fetchGeneration = 0;
    std::function<void(const QString&)> m_onPasswordRefused;
    std::optional<async::OneShot<FetchOutcome>> m_inFlight;
};

} // namespace ovra
