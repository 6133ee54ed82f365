#pragma once

// QCoro::waitFor never returns when the awaited task throws (its helper coroutine skips the
// loop's quit), and waits forever for a task that never ends. Tests run tasks through these
// instead: the task is awaited inside a coroutine that catches everything, its exception is
// handed back once the loop is done, and a task that has not ended within the time limit fails
// the test at once.

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace ovra::test {

/// How long a test waits for anything before it gives up.
inline constexpr std::chrono::milliseconds kWaitLimit{10000};

/// How long a test waits for a process it started to be ready (or to finish): on a loaded
/// machine under the sanitizers a start takes far longer than any answer. Shorter than the two
/// minutes a whole test is given, so one that never comes fails with what the process printed.
inline constexpr std::chrono::milliseconds kProcessLimit{std::chrono::seconds(90)};

/// A wait in a test that passed its time limit.
struct TimedOut : std::runtime_error
{
    TimedOut() : std::runtime_error("the awaited task did not end within the time limit") {}
};

struct Failure
{
    std::exception_ptr error;

    /// The exception as `E`, or nothing when the task ended normally. Any other exception is
    /// rethrown, so an unexpected failure fails the test instead of reading as "no error".
    template <typename E> std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        }
    }
};

/// How a task ended: its exception, or else its value.
template <typename T> struct Outcome : Failure
{
    std::optional<T> value;
};

template <> struct Outcome<void> : Failure
{};

namespace detail {

// Shared with the capturing coroutine, which may end after the wait gave up.
template <typename T> struct Slot
{
    std::optional<Outcome<T>> outcome;
    QEventLoop* loop = nullptr;
};

template <typename T> QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<Slot<T>> slot)
{
    Outcome<T> outcome;
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome.value.emplace(co_await std::move(task));
    } catch (...) {
        outcome.error = std::current_exception();
    }
    slot->outcome = std::move(outcome);
    if (slot->loop)
        slot->loop->quit();
}

} // namespace detail

/// Runs `task` to its end on the event loop; never throws. A task still running after `limit`
/// yields a TimedOut error.
template <typename T>
Outcome<T> outcomeOf(QCoro::Task<T> task, std::chrono::milliseconds limit = kWaitLimit)
{
    auto slot = std::make_shared<detail::Slot<T>>();
    detail::capture(std::move(task), slot);
    if (!slot->outcome) {
        QEventLoop loop;
        slot->loop = &loop;
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
        slot->loop = nullptr;
    }
    if (!slot->outcome) {
        Outcome<T> timedOut;
        timedOut.error = std::make_exception_ptr(TimedOut());
        return timedOut;
    }
    return std::move(*slot->outcome);
}

/// Runs `task` to its end on the event loop and returns its value or rethrows its exception
/// (TimedOut after `limit`).
template <typename T> T await(QCoro::Task<T>&& task, std::chrono::milliseconds limit = kWaitLimit)
{
    auto outcome = outcomeOf(std::move(task), limit);
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

/// The same for a task held in a variable.
template <typename T> T await(QCoro::Task<T>& task, std::chrono::milliseconds limit = kWaitLimit)
{
    return await(std::move(task), limit);
}

/// The exception of type `E` that `task` ends with, or nothing when it ends normally.
template <typename E, typename T> std::optional<E> failureOf(QCoro::Task<T> task)
{
    return outcomeOf(std::move(task)).template errorAs<E>();
}

} // namespace ovra::test
