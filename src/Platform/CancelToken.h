#pragma once

#include <QMetaObject>
#include <QtGlobal>
#include <functional>
#include <memory>

class QObject;

namespace ovra {

namespace detail {
class CancelState;
}

/// A shared cancellation flag. Copies observe the same state; a default-constructed token is a
/// fresh one that nobody has cancelled yet.
class CancelToken
{
public:
    CancelToken();

    /// Marks the token cancelled and runs the handlers registered with onCancel (once).
    void cancel() const;
    bool isCancelled() const;

    /// Runs `handler` in `context`'s thread when the token is cancelled, at once when it already
    /// is. The link ends when `context` is destroyed, so a handler never outlives its owner.
    QMetaObject::Connection onCancel(const QObject* context, std::function<void()> handler) const;

private:
    std::shared_ptr<detail::CancelState> m_state;
};

/// "Last call wins": each begin() cancels the run before it, so late results of an older run can
/// be recognised and dropped after every co_await.
class RunGeneration
{
public:
    struct Run
    {
        quint64 id = 0;
        CancelToken token;
    };

    /// Starts a new run; the previous one is cancelled and no longer current.
    Run begin();
    /// True while `run` is the latest run and has not been cancelled.
    bool isCurrent(const Run& run) const;
    /// Cancels the current run without starting another (sign-out, shutdown).
    void cancel();

private:
    quint64 m_id = 0;
    CancelToken m_token;
};

} // namespace ovra
