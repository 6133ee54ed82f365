#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

namespace ovra {

/// An ordered stream of values that one consumer reads with `co_await queue.next()`, one at a
/// time, so each value is handled completely before the next is read. `next()` yields nullopt
/// once the queue is closed (or destroyed) and drained.
template <typename T> class AsyncQueue
{
    struct State
    {
        std::deque<T> items;
        bool closed = false;
        std::coroutine_handle<> waiter;
        std::optional<T>* slot = nullptr;
        /// A reader whose value is ready and whose resumption is queued on the event loop.
        std::coroutine_handle<> ready;
    };

public:
    AsyncQueue() : m_state(std::make_shared<State>()) {}
    ~AsyncQueue() { close(); }
    AsyncQueue(const AsyncQueue&) = delete;
    AsyncQueue& operator=(const AsyncQueue&) = delete;

    void push(T value)
    {
        if (m_state->closed)
            return;
        if (m_state->waiter) {
            *m_state->slot = std::move(value);
            wake();
            return;
        }
        m_state->items.push_back(std::move(value));
    }

    /// Ends the stream. A waiting reader resumes at once with nullopt, so an owner that is
    /// going away can close its streams in its destructor without leaving a reader behind.
    void close()
    {
        if (m_state->closed)
            return;
        m_state->closed = true;
        m_state->slot = nullptr;
        if (std::coroutine_handle<> h = std::exchange(m_state->waiter, {}))
            h.resume();
        else if (std::coroutine_handle<> h = std::exchange(m_state->ready, {}))
            h.resume();
    }

    bool isClosed() const { return m_state->closed; }

    /// The next value if one is waiting, without suspending (for callers that poll).
    std::optional<T> tryTake()
    {
        if (m_state->items.empty())
            return std::nullopt;
        T value = std::move(m_state->items.front());
        m_state->items.pop_front();
        return value;
    }

    class Awaiter
    {
    public:
        explicit Awaiter(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        bool await_ready()
        {
            if (!m_state->items.empty()) {
                m_value = std::move(m_state->items.front());
                m_state->items.pop_front();
                return true;
            }
            return m_state->closed;
        }
        void await_suspend(std::coroutine_handle<> h)
        {
            m_state->waiter = h;
            m_state->slot = &m_value;
        }
        std::optional<T> await_resume() { return std::move(m_value); }

    private:
        std::shared_ptr<State> m_state;
        std::optional<T> m_value;
    };

    /// Awaits the next value; a second concurrent reader is not supported.
    Awaiter next() { return Awaiter(m_state); }

private:
    // The consumer resumes from the event loop, never inside push(), so a producer is not
    // re-entered by the handler of its own value.
    void wake()
    {
        m_state->ready = std::exchange(m_state->waiter, {});
        m_state->slot = nullptr;
        // If the queue is closed first, close() resumes the reader and this does nothing.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state = m_state] {
                if (std::coroutine_handle<> h = std::exchange(state->ready, {}))
                    h.resume();
            },
            Qt::QueuedConnection);
    }

    std::shared_ptr<State> m_state;
};

} // namespace ovra
