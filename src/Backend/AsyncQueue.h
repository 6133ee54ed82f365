#pragma once

#include "Error.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <coroutine>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

namespace ovra {

/// An ordered stream of values that one consumer reads with `co_await queue.next()`, one at a
/// time, so each value is handled completely before the next is read. `next()` yields nullopt
/// once the queue is closed (or destroyed) and drained. A reader is always resumed from the event
/// loop, never inside push() or close().
template <typename T> class AsyncQueue
{
    struct State
    {
        std::deque<T> items;
        bool closed = false;
        std::coroutine_handle<> waiter;
        std::optional<T>* slot = nullptr;
        /// A reader whose value (or the end) is ready and whose resumption is queued on the
        /// event loop.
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

    /// Ends the stream. A waiting reader resumes from the event loop with nullopt, so an owner
    /// that is going away can close its streams in its destructor: the reader does not run
    /// inside that destructor, and if its own owner is gone by then it is not resumed into it.
    void close()
    {
        if (m_state->closed)
            return;
        m_state->closed = true;
        if (m_state->waiter)
            wake();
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
        Awaiter(std::shared_ptr<State> state, QObject* owner)
            : m_state(std::move(state)), m_owner(owner), m_hasOwner(owner != nullptr)
        {}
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
        // A reader whose owner was destroyed while it waited unwinds as cancelled: its frame is
        // freed, and none of its code after the co_await runs over the freed owner.
        std::optional<T> await_resume()
        {
            if (m_hasOwner && !m_owner)
                throw Error(ErrorKind::Cancelled, QStringLiteral("the stream's reader is gone"));
            return std::move(m_value);
        }

    private:
        std::shared_ptr<State> m_state;
        QPointer<QObject> m_owner;
        bool m_hasOwner;
        std::optional<T> m_value;
    };

    /// Awaits the next value; a second concurrent reader is not supported. `owner` is the object
    /// whose coroutine reads: if it is destroyed while the read waits, the read throws a
    /// cancellation (ErrorKind::Cancelled) instead of returning.
    Awaiter next(QObject* owner = nullptr) { return Awaiter(m_state, owner); }

private:
    // The consumer resumes from the event loop, never inside push() or close(), so neither a
    // producer nor a destructor is re-entered by the reader.
    void wake()
    {
        m_state->ready = std::exchange(m_state->waiter, {});
        m_state->slot = nullptr;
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
