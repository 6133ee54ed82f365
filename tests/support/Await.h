#pragma once

// QCoro::waitFor never returns when the awaited task throws (its helper coroutine skips the
// loop's quit). Tests run tasks through these instead: the task is awaited inside a coroutine
// that catches everything, and its exception is handed back once the loop is done.

#include <QCoro/QCoroTask>
#include <exception>
#include <optional>
#include <type_traits>

namespace ovra::test {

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

template <typename T> QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task)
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
    co_return outcome;
}

} // namespace detail

/// Runs `task` to its end on the event loop; never throws.
template <typename T> Outcome<T> outcomeOf(QCoro::Task<T> task)
{
    return QCoro::waitFor(detail::capture(std::move(task)));
}

/// Runs `task` to its end on the event loop and returns its value or rethrows its exception.
template <typename T> T await(QCoro::Task<T> task)
{
    auto outcome = outcomeOf(std::move(task));
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

/// The exception of type `E` that `task` ends with, or nothing when it ends normally.
template <typename E, typename T> std::optional<E> failureOf(QCoro::Task<T> task)
{
    return outcomeOf(std::move(task)).template errorAs<E>();
}

} // namespace ovra::test
