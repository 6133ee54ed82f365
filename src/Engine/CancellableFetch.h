#pragma once

#include "CancelToken.h"
#include "Signal.h"
#include "SignalSourceProtocol.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <memory>
#include <optional>

namespace ovra {

/// The source's signals, or none as soon as `token` is cancelled: the fetch is abandoned and
/// finishes on its own, its result dropped. Rethrows what the fetch throws; a fetch that has not
/// answered by the source's deadline is abandoned too and fails with a network error.
QCoro::Task<std::optional<QList<Signal>>>
fetchUnlessCancelled(std::shared_ptr<SignalSourceProtocol> source, CancelToken token);

/// The user-facing text of an error (the source error's description).
QString errorDescription(const std::exception_ptr& error);
/// How a source fared after its fetch failed with `error`: its own status, unless it still
/// reads as syncing (an abandoned fetch), then the error.
SyncStatus statusAfterFailure(const SignalSourceProtocol& source, const std::exception_ptr& error);

} // namespace ovra
