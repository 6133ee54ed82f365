#pragma once

// QCoro::waitFor never returns when the task throws, so tests wait through this wrapper.
#include <QCoro/QCoroTask>
#include <exception>
#include <optional>

namespace ovra::test {

template <typename T> struct Outcome
{
    std::optional<T> value;
    std::exception_ptr error;

    /// The thrown exception as `E`, or nothing when the task succeeded or threw another type.
    template <typename E> std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }
};

template <typename T> Outcome<T> waitForOutcome(QCoro::Task<T> task)
{
    auto wrapper = [](QCoro::Task<T> t) -> QCoro::Task<Outcome<T>> {
        Outcome<T> outcome;
        try {
            outcome.value = co_await std::move(t);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        co_return outcome;
    };
    return QCoro::waitFor(wrapper(std::move(task)));
}

} // namespace ovra::test
