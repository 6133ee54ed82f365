#pragma once

#include "AccountSyncResult.h"
#include "CancelToken.h"
#include "LocalSourceKind.h"
#include "Signal.h"
#include "SyncProvider.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <memory>
#include <optional>

namespace ovra {

class SignalSourceProtocol;
class SourceHealthMap;
class SourceRegistry;

/// The per-provider steps of a sync: find the accounts, fetch each one's signals and record
/// how each fared. A step never fails; it yields none only when `token` was cancelled while it
/// waited, and then records nothing more.
class SourceSyncSteps
{
public:
    SourceSyncSteps(SourceRegistry& registry, SourceHealthMap& health);

    /// Google Calendar, Slack and IMAP fetch all accounts at once; the others one by one.
    QCoro::Task<std::optional<QList<Signal>>> syncProvider(SyncProvider provider,
                                                           CancelToken token);
    /// Reminders, Calendar or Mail of this machine, behind the connection gate.
    QCoro::Task<std::optional<QList<Signal>>> syncLocal(LocalSourceKind kind, CancelToken token);
    /// Messages: the driver asks whether it is connected before announcing it.
    QCoro::Task<bool> messagesConnected();
    QCoro::Task<std::optional<QList<Signal>>> syncMessages(CancelToken token);

    static bool isConcurrent(SyncProvider provider);
    /// How many accounts of a concurrent provider fetch at once (0: all).
    static std::size_t concurrencyLimit(SyncProvider provider);

private:
    struct Source
    {
        std::shared_ptr<SignalSourceProtocol> source;
        QString healthKey;
        QString label;
    };

    QList<Source> makeSources(SyncProvider provider) const;
    QCoro::Task<std::optional<QList<Signal>>> fanOut(SyncProvider provider, QList<Source> sources,
                                                     CancelToken token);
    QCoro::Task<std::optional<QList<Signal>>> oneByOne(SyncProvider provider, QList<Source> sources,
                                                       CancelToken token);

    SourceRegistry& m_registry;
    SourceHealthMap& m_health;
};

} // namespace ovra
