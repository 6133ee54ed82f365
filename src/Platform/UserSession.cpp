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
    // Work started from now on belongs to nobody, not to the user who left: it fails as signed
    // out rather than being taken for a session that ended on its way.
    m_current = SessionScope();
    Q_EMIT ended();
}

} // namespace ovra
