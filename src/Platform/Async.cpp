#include "Async.h"

#include "Error.h"
#include "Log.h"

#include <QMetaObject>
#include <QPointer>

namespace ovra::async {
namespace {

QCoro::Task<> runSpawned(QPointer<QObject> owner, bool hadOwner, QCoro::Task<> task, QString name)
{
    try {
        co_await std::move(task);
    } catch (...) {
        const auto error = std::current_exception();
        const QString text =
            name + QStringLiteral(" failed") +
            (hadOwner && !owner ? QStringLiteral(" after its owner was gone") : QString()) +
            QStringLiteral(": ") + describeError(error);
        if (errorKindOf(error) == ErrorKind::Cancelled)
            log::debug(QStringLiteral("Task"), text);
        else
            log::error(QStringLiteral("Task"), text);
    }
}

} // namespace

void spawn(QObject* owner, QCoro::Task<> task, const QString& name)
{
    // The wrapper's Task is dropped at once; QCoro frees its frame when it ends.
    runSpawned(QPointer<QObject>(owner), owner != nullptr, std::move(task), name);
}

void detail::Wakeup::wake()
{
    if (m_woken)
        return;
    m_woken = true;
    if (!m_handle)
        return; // not suspended yet: await_ready() lets it through
    // Queued on the context, so the call is dropped if the coroutine's frame (which owns the
    // context) is gone; m_woken keeps it to one resume.
    QMetaObject::invokeMethod(
        m_context, [handle = m_handle] { handle.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<bool> sleep(std::chrono::milliseconds delay, CancelToken token)
{
    if (token.isCancelled())
        co_return false;
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may fire up to 5% early; callers rely on waiting at least `delay`.
    timer.setTimerType(Qt::PreciseTimer);
    detail::Wakeup wakeup(&timer);
    bool elapsed = false;
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
        elapsed = true;
        wakeup.wake();
    });
    token.onCancel(&timer, [&wakeup] { wakeup.wake(); });
    timer.start(delay);
    co_await wakeup;
    co_return elapsed;
}

} // namespace ovra::async
