#pragma once

// Template definitions for Async.h.

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <coroutine>
#include <type_traits>

namespace ovra::async {
namespace detail {

/// Suspends one coroutine until wake(); the resume is posted to `context`'s event loop so the
/// waker never runs the rest of the coroutine inside its own call (or signal emission).
class Wakeup
{
public:
    explicit Wakeup(QObject* context) : m_context(context) {}
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    void wake();

    /// The awaitable (a copyable handle, as QCoro's promise takes awaitables by value).
    struct Awaiter
    {
        Wakeup* wakeup;
        bool await_ready() const noexcept { return wakeup->m_woken; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { wakeup->m_handle = handle; }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() noexcept { return Awaiter{this}; }

private:
    QObject* m_context;
    std::coroutine_handle<> m_handle;
    bool m_woken = false;
};

template <typename T> struct FanOutState
{
    std::vector<Job<T>> jobs;
    std::size_t next = 0;
    std::vector<Outcome<T>> outcomes;
};

/// Takes the next job until none is left; several workers share one state.
template <typename T> QCoro::Task<> fanOutWorker(std::shared_ptr<FanOutState<T>> state)
{
    while (state->next < state->jobs.size()) {
        Outcome<T> outcome;
        outcome.index = state->next++;
        try {
            if constexpr (std::is_void_v<T>)
                co_await state->jobs[outcome.index]();
            else
                outcome.value = co_await state->jobs[outcome.index]();
        } catch (...) {
            outcome.error = std::current_exception();
        }
        state->outcomes.push_back(std::move(outcome));
    }
}

} // namespace detail

template <typename T>
QCoro::Task<std::vector<Outcome<T>>> fanOut(std::vector<Job<T>> jobs, std::size_t limit)
{
    auto state = std::make_shared<detail::FanOutState<T>>();
    state->jobs = std::move(jobs);
    const std::size_t count = state->jobs.size();
    const std::size_t workerCount = limit == 0 ? count : std::min(limit, count);
    std::vector<QCoro::Task<>> workers;
    workers.reserve(workerCount);
    for (std::size_t i = 0; i < workerCount; ++i)
        workers.push_back(detail::fanOutWorker(state));
    for (auto& worker : workers)
        co_await worker;
    co_return std::move(state->outcomes);
}

template <typename T> struct OneShot<T>::State
{
    std::optional<T> value;
    std::vector<detail::Wakeup*> waiters;
};

template <typename T> OneShot<T>::OneShot() : m_state(std::make_shared<State>()) {}

template <typename T> bool OneShot<T>::fulfill(T value)
{
    if (m_state->value)
        return false;
    m_state->value = std::move(value);
    for (detail::Wakeup* waiter : m_state->waiters)
        waiter->wake();
    return true;
}

template <typename T> bool OneShot<T>::isFulfilled() const
{
    return m_state->value.has_value();
}

template <typename T>
QCoro::Task<std::optional<T>> OneShot<T>::wait(std::chrono::milliseconds timeout,
                                               CancelToken token) const
{
    // Our own reference: the OneShot may be destroyed while this waits.
    const std::shared_ptr<State> state = m_state;
    // Every waiter gets its own copy: QCoro moves from a non-const lvalue given to co_return, so
    // `co_return state->value` would hand the value to the first waiter and empty it for the rest.
    if (state->value)
        co_return std::optional<T>(state->value);
    if (token.isCancelled())
        co_return std::nullopt;

    QTimer timer;
    timer.setSingleShot(true);
    detail::Wakeup wakeup(&timer);
    QObject::connect(&timer, &QTimer::timeout, &timer, [&wakeup] { wakeup.wake(); });
    token.onCancel(&timer, [&wakeup] { wakeup.wake(); });
    state->waiters.push_back(&wakeup);
    timer.start(timeout);

    co_await wakeup;

    std::erase(state->waiters, &wakeup);
    if (token.isCancelled())
        co_return std::nullopt;
    co_return std::optional<T>(state->value);
}

} // namespace ovra::async
