#include "RecordingNotificationPresenter.h"

namespace ovra {

QCoro::Task<std::optional<QString>> RecordingNotificationPresenter::checkAvailability()
{
    co_return std::optional<QString>(
        m_unavailable); // a copy: QCoro 0.8 moves from a returned lvalue
}

void RecordingNotificationPresenter::present(const QString& identifier,
                                             const UserNotificationContent& content,
                                             const QList<UserNotificationAction>& actions)
{
    m_presented.append({identifier, content, actions});
    if (!m_unavailable)
        Q_EMIT shown(identifier, {QString(), uint(m_presented.size())});
}

void RecordingNotificationPresenter::replaceShown(const QString& identifier,
                                                  const UserNotificationContent& content,
                                                  const QList<UserNotificationAction>& actions,
                                                  const DesktopNotificationId& desktopId)
{
    m_replaced.append({identifier, desktopId});
    m_presented.append({identifier, content, actions});
    if (!m_unavailable)
        Q_EMIT shown(identifier, desktopId);
}

void RecordingNotificationPresenter::close(const QString& identifier)
{
    m_closed.append(identifier);
}

bool RecordingNotificationPresenter::respond(const QString& identifier,
                                             const QString& actionIdentifier)
{
    for (auto it = m_presented.crbegin(); it != m_presented.crend(); ++it) {
        if (it->identifier == identifier) {
            Q_EMIT responded({identifier, it->content, actionIdentifier});
            return true;
        }
    }
    return false;
}

} // namespace ovra
