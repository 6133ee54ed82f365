#include "Async.h"

#include <QMetaObject>

namespace ovra::async {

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
