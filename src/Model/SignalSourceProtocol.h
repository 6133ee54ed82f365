#pragma once

#include "Signal.h"
#include "SignalSource.h"
#include "SyncStatus.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <chrono>
#include <optional>

namespace ovra {

/// What every source class offers: its kind, how its last sync went, and a fetch that serves
/// fresh signals (or its cache). A fetch that cannot deliver throws SignalSourceError.
class SignalSourceProtocol
{
public:
    virtual ~SignalSourceProtocol() = default;

    virtual SignalSource sourceType() const = 0;
    /// When the source last synced successfully.
    virtual std::optional<QDateTime> lastSyncDate() const = 0;
    virtual SyncStatus syncStatus() const = 0;
    virtual QCoro::Task<QList<Signal>> fetchSignals() = 0;
    /// How long a sync waits for fetchSignals() before it gives the fetch up as failed.
    virtual std::chrono::milliseconds fetchDeadline() const { return std::chrono::minutes(2); }
    /// The fetches in flight were given up (the sync was cancelled, as at sign-out, or ran out
    /// of time): when they end, their results must not be cached.
    virtual void abandonFetch() {}
};

} // namespace ovra
