#pragma once

#include "CalendarAPIClient.h"
#include "CancelToken.h"
#include "GoogleAccount.h"
#include "SignalCache.h"
#include "SignalSourceProtocol.h"

#include <exception>
#include <memory>

namespace ovra {

class AccountManager;
class Clock;
class UserDefaults;

/// Today's and tomorrow's events of one Google account's primary calendar as signals.
/// Answers from its cache while that is younger than five minutes (refreshing it in the
/// background), else asks the Calendar API. A failed fetch falls back to the cache; only a
/// refused credential marks the account as needing re-authorisation, after which no request
/// is made for it until the user signs in again. Other failures show as the account's error
/// and the next sync tries again.
class CalendarSource : public SignalSourceProtocol,
                       public std::enable_shared_from_this<CalendarSource>
{
public:
    /// Today and tomorrow.
    static constexpr int kDays = 2;

    CalendarSource(GoogleAccount account, CalendarAPIClient client, AccountManager& accounts,
                   UserDefaults& defaults, const Clock& clock);

    SignalSource sourceType() const override { return SignalSource::calendar; }
    std::optional<QDateTime> lastSyncDate() const override { return m_lastSyncDate; }
    SyncStatus syncStatus() const override { return m_syncStatus; }
    /// Throws SignalSourceError when the account is off, needs signing in again, or a fetch
    /// failed with nothing cached.
    QCoro::Task<QList<Signal>> fetchSignals() override;
    /// Aborts the requests in flight; what they bring is not cached.
    void abandonFetch() override;

    QCoro::Task<QList<Signal>> fetchFromAPI();
    Signal makeSignal(const CalendarEvent& event) const;

    const GoogleAccount& account() const { return m_account; }
    const QList<Signal>& cachedSignals() const { return m_cache.signalList; }
    void loadCache();
    void saveCache();

private:
    QString logComponent() const;
    QString cacheKey() const;
    void cacheFetched(const QList<Signal>& signalList);
    QList<Signal> fallBack(const std::exception_ptr& error);

    GoogleAccount m_account;
    CalendarAPIClient m_client;
    AccountManager& m_accounts;
    const Clock& m_clock;
    std::optional<QDateTime> m_lastSyncDate;
    SyncStatus m_syncStatus = SyncStatus::neverSynced();
    SignalCache m_cache;
    /// Cancelled and replaced by abandonFetch().
    CancelToken m_cancel;
};

} // namespace ovra
