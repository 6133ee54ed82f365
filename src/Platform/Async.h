#pragma once

#include "CancelToken.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace ovra::async {

// QCoro moves from any non-const lvalue given to co_return, not only from locals: a coroutine
// that returns a member, `*it` or `state->x` empties it. Return a copy (`co_return T(m_x);`)
// wherever the object outlives the coroutine.

/// Starts background work that nobody awaits: `task` runs to its end and whatever escapes it is
/// logged under `name` with its kind (a cancellation at debug level only). `owner` is the object
/// the task belongs to; failures that arrive after it is gone are logged as such, never
/// delivered. Pass a member coroutine or a free one: a coroutine lambda's captures would not
/// outlive this call.
void spawn(QObject* owner, QCoro::Task<> task, const QString& name);

/// One child's result in a fan-out: `index` is its position among the jobs; `error` is set
/// when it threw (then `value` is empty).
template <typename T> struct Outcome
{
    std::size_t index = 0;
    std::optional<T> value;
    std::exception_ptr error;
};

template <> struct Outcome<void>
{
    std::size_t index = 0;
    std::exception_ptr error;
};

/// A job starts its coroutine when called, so a bounded fan-out can hold it back.
template <typename T> using Job = std::function<QCoro::Task<T>()>;

/// Runs every job, at most `limit` at once (0: all at once), and returns the outcomes in the
/// order the jobs finished. A job that throws yields an outcome with `error`; the others go on.
/// The jobs are kept alive until all have finished, so coroutine lambdas may capture state.
template <typename T>
QCoro::Task<std::vector<Outcome<T>>> fanOut(std::vector<Job<T>> jobs, std::size_t limit = 0);

/// Waits `delay`; false when `token` was cancelled first (then it returns soon after the cancel).
QCoro::Task<bool> sleep(std::chrono::milliseconds delay, CancelToken token = {});

/// A value that arrives once (a browser callback, a reply pushed by a peer) and can be awaited
/// with a time limit. Copies share the same slot.
template <typename T> class OneShot
{
public:
    OneShot();

    /// Stores `value` and wakes every waiter; only the first call counts (false afterwards).
    bool fulfill(T value);
    bool isFulfilled() const;

    /// The value (at once when it was fulfilled before), or nullopt when `timeout` passes or
    /// `token` is cancelled first.
    QCoro::Task<std::optional<T>> wait(std::chrono::milliseconds timeout,
                                       CancelToken token = {}) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace ovra::async

#include "Async_impl.h"
