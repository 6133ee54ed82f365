#include "WindowNoteModel.h"

#include "Async.h"

#include <QPointer>

namespace ovra {

void WindowNoteModel::retry()
{
    if (m_retrying || !canRetry())
        return;
    async::spawn(this, run(), QStringLiteral("Try again"));
}

QCoro::Task<> WindowNoteModel::run()
{
    QPointer self(this);
    m_retrying = true;
    Q_EMIT changed();
    co_await tryAgain();
    if (!self)
        co_return;
    m_retrying = false;
    Q_EMIT changed();
}

} // namespace ovra
