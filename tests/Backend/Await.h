#pragma once

// QCoro 0.8's waitFor never returns when the awaited task throws (its helper coroutine skips
// the loop's quit). await() runs the task to its end and passes the exception on.

#include <QCoro/QCoroTask>
#include <exception>
#include <optional>

namespace ovra::test {

namespace detail {

template <typename T> struct Outcome
{
    std::optional<T> value;
    std::exception_ptr error;
};

template <typename T> QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task)
{
    Outcome<T> outcome;
    try {
        outcome.value.emplace(co_await std::move(task));
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

// A task's result may not itself be an exception_ptr, so it travels in a struct.
struct Failure
{
    std::exception_ptr error;
};

inline QCoro::Task<Failure> capture(QCoro::Task<> task)
{
    Failure failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure.error = std::current_exception();
    }
    co_return failure;
}

} // namespace detail

template <typename T> T await(QCoro::Task<T> task)
{
    auto outcome = QCoro::waitFor(detail::capture(std::move(task)));
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    return std::move(*outcome.value);
}

inline void await(QCoro::Task<> task)
{
    if (const auto failure = QCoro::waitFor(detail::capture(std::move(task))); failure.error)
        std::rethrow_exception(failure.error);
}

/// The exception of type E that `task` ends with, or nullopt when it ends without one.
template <typename E, typename T> std::optional<E> failureOf(QCoro::Task<T> task)
{
    try {
        await(std::move(task));
    } catch (const E& e) {
        return e;
    }
    return std::nullopt;
}

} // namespace ovra::test
