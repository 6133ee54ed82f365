#pragma once

#include "CancelToken.h"

#include <QString>

namespace ovra {

/// One signed-in user's stretch of time, from sign-in to sign-out. Work done for that user
/// captures the scope when it starts and, after every await, drops its result unless the scope
/// is still active: an ended scope (sign-out, another user) never writes. Copies share the
/// same state; a default-constructed scope belongs to nobody and is never active.
class SessionScope
{
public:
    SessionScope() = default;
    explicit SessionScope(QString userId);

    /// Upper-case UUID text of the user; empty for nobody.
    const QString& userId() const { return m_userId; }
    /// True from sign-in until the scope ends.
    bool isActive() const { return !m_userId.isEmpty() && !m_token.isCancelled(); }
    /// Cancelled when the scope ends: waits and requests of the session end with it.
    const CancelToken& token() const { return m_token; }
    /// Throws a cancellation Error when the scope is no longer active.
    void ensureActive() const;
    /// Ends the scope for every copy; the token's handlers run now.
    void end() const { m_token.cancel(); }

private:
    QString m_userId;
    CancelToken m_token;
};

} // namespace ovra
