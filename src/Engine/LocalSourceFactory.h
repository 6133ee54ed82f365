#pragma once

#include "SignalSourceProtocol.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <memory>
#include <optional>

namespace ovra {

/// One source of this machine (Messages, Reminders, Calendar, Mail) behind its connection gate.
class LocalSourceFactory
{
public:
    virtual ~LocalSourceFactory() = default;

    /// Whether the feature is enabled and allowed to read (Mail: enabled and ready or syncing).
    virtual QCoro::Task<bool> isConnected() = 0;
    /// When the feature last read its data; none before the first read.
    virtual std::optional<QDateTime> lastSyncDate() const = 0;
    /// The source to fetch from: new per sync or long-lived, as the integration keeps it.
    virtual std::shared_ptr<SignalSourceProtocol> source() = 0;
};

} // namespace ovra
