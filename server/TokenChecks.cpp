#include "TokenChecks.h"

#include "AuthService.h"

#include <QCryptographicHash>

namespace ovra::server {

TokenChecks::TokenChecks(const AuthService& auth) : m_auth(auth)
{
    m_turnEnd.setSingleShot(true);
    m_turnEnd.setInterval(0);
    QObject::connect(&m_turnEnd, &QTimer::timeout, [this] { m_accepted.clear(); });
}

std::optional<Caller> TokenChecks::callerOf(const QString& token)
{
    const QByteArray digest = QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
    if (m_refused.contains(digest))
        return std::nullopt;
    if (m_acceptedAt != m_auth.sessionEnds()) {
        m_accepted.clear();
        m_acceptedAt = m_auth.sessionEnds();
    }
    if (const auto known = m_accepted.constFind(digest); known != m_accepted.cend())
        return *known;
    const std::optional<Caller> caller = m_auth.callerFromToken(token);
    if (!caller) {
        refused(digest);
        return std::nullopt;
    }
    m_accepted.insert(digest, *caller);
    if (!m_turnEnd.isActive())
        m_turnEnd.start();
    return caller;
}

void TokenChecks::refused(const QByteArray& digest)
{
    if (m_refusedOrder.size() >= size_t(kMaxRefusals)) {
        m_refused.remove(m_refusedOrder.front());
        m_refusedOrder.pop_front();
    }
    m_refused.insert(digest);
    m_refusedOrder.push_back(digest);
}

} // namespace ovra::server
