#include "CancellableFetch.h"

#include "Async.h"
#include "SignalSourceError.h"

#include <chrono>

namespace ovra {
namespace {

struct FetchOutcome
{
    QList<Signal> signalList;
    std::exception_ptr error;
};

// Owns the source for as long as the fetch runs, also after the caller has stopped waiting.
QCoro::Task<> deliver(std::shared_ptr<SignalSourceProtocol> source,
                      async::OneShot<FetchOutcome> slot)
{
    FetchOutcome outcome;
    try {
        outcome.signalList = co_await source->fetchSignals();
    } catch (...) {
        outcome.error = std::current_exception();
    }
    slot.fulfill(std::move(outcome));
}

} // namespace

QCoro::Task<std::optional<QList<Signal>>>
fetchUnlessCancelled(std::shared_ptr<SignalSourceProtocol> source, CancelToken token)
{
    if (token.isCancelled())
        co_return std::nullopt;
    async::OneShot<FetchOutcome> slot;
    const std::chrono::milliseconds deadline = source->fetchDeadline();
    // The fetch may outlive this wait; it then finishes on its own and its result is dropped.
    async::spawn(nullptr, deliver(source, slot), QStringLiteral("Source fetch"));
    std::optional<FetchOutcome> outcome = co_await slot.wait(deadline, token);
    if (!outcome)
        source->abandonFetch();
    if (!outcome && token.isCancelled())
        co_return std::nullopt;
    if (!outcome)
        throw SignalSourceError::networkError(QStringLiteral("no answer in time"));
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return std::move(outcome->signalList);
}

SyncStatus statusAfterFailure(const SignalSourceProtocol& source, const std::exception_ptr& error)
{
    const SyncStatus status = source.syncStatus();
    if (status.kind() == SyncStatus::Kind::syncing)
        return SyncStatus::error(errorDescription(error));
    return status;
}

QString errorDescription(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SignalSourceError& e) {
        return e.errorDescription();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace ovra
