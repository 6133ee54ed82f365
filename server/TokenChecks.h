#pragma once

#include "Caller.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <deque>
#include <optional>

namespace ovra::server {

class AuthService;

/// The realtime hub's checks of access tokens, each read from the store as seldom as is safe. A
/// token refused once (malformed, badly signed, expired, its session ended) is never good again,
/// so the latest kMaxRefusals refusals are remembered. A sign-out may end an accepted token's
/// session in the next request, so an acceptance is kept only until the event loop turns, and not
/// past a session ending meanwhile. Tokens are kept as their digests.
class TokenChecks
{
public:
    static constexpr qsizetype kMaxRefusals = 1024;

    explicit TokenChecks(const AuthService& auth);

    /// The user `token` names, as AuthService::callerFromToken tells; throws as it does.
    std::optional<Caller> callerOf(const QString& token);

private:
    void refused(const QByteArray& digest);

    const AuthService& m_auth;
    QSet<QByteArray> m_refused;
    /// The digests in m_refused, oldest first.
    std::deque<QByteArray> m_refusedOrder;
    QHash<QByteArray, Caller> m_accepted;
    /// AuthService::sessionEnds() when m_accepted was begun.
    quint64 m_acceptedAt = 0;
    /// Forgets m_accepted once the event loop turns.
    QTimer m_turnEnd;
};

} // namespace ovra::server
