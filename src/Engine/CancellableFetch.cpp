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

// A fetch has no deadline of its own here; sources bound their requests themselves.
constexpr std::chrono::hours kNoDeadline{24};

} // namespace

QCoro::Task<std::optional<QList<Signal>>>
fetchUnlessCancelled(std::shared_ptr<SignalSourceProtocol> source, CancelToken token)
{
    if (token.isCancelled())
        co_return std::nullopt;
    async::OneShot<FetchOutcome> slot;
    // Not awaited: dropping the task lets the fetch finish detached when we stop waiting.
    deliver(std::move(source), slot);
    std::optional<FetchOutcome> outcome = co_await slot.wait(kNoDeadline, token);
    if (!outcome)
        co_return std::nullopt;
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return std::move(outcome->signalList);
}

QString errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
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
