#include "CancelToken.h"

#include <QObject>
#include <atomic>

namespace ovra {
namespace detail {

class CancelState : public QObject
{
    Q_OBJECT
public:
    bool cancel()
    {
        if (m_cancelled.exchange(true))
            return false;
        Q_EMIT cancelled();
        return true;
    }
    bool isCancelled() const { return m_cancelled.load(); }

Q_SIGNALS:
    void cancelled();

private:
    std::atomic_bool m_cancelled{false};
};

} // namespace detail

CancelToken::CancelToken() : m_state(std::make_shared<detail::CancelState>()) {}

void CancelToken::cancel() const
{
    // Keep the state alive while handlers run: one of them may drop the last other copy.
    const auto state = m_state;
    state->cancel();
}

bool CancelToken::isCancelled() const
{
    return m_state->isCancelled();
}

QMetaObject::Connection CancelToken::onCancel(const QObject* context,
                                              std::function<void()> handler) const
{
    auto connection = QObject::connect(m_state.get(), &detail::CancelState::cancelled, context,
                                       handler, Qt::SingleShotConnection);
    // A cancel that raced the connect above would have emitted before it existed.
    if (m_state->isCancelled() && QObject::disconnect(connection)) {
        handler();
        return {};
    }
    return connection;
}

RunGeneration::Run RunGeneration::begin()
{
    m_token.cancel();
    m_token = CancelToken();
    return Run{++m_id, m_token};
}

bool RunGeneration::isCurrent(const Run& run) const
{
    return run.id == m_id && !run.token.isCancelled();
}

void RunGeneration::cancel()
{
    m_token.cancel();
}

} // namespace ovra

#include "CancelToken.moc"
