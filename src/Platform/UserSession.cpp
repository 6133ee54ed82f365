#include "UserSession.h"

namespace ovra {

UserSession::~UserSession()
{
    m_current.end();
}

void UserSession::begin(const QString& userId)
{
    if (m_current.isActive() && m_current.userId() == userId)
        return;
    end();
    m_current = SessionScope(userId);
    Q_EMIT began();
}

void UserSession::end()
{
    if (!m_current.isActive())
        return;
    m_current.end();
    Q_EMIT ended();
}

} // namespace ovra
