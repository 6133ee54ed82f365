#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>

namespace ovra {
class Clock;
} // namespace ovra

namespace ovra::server {

/// One authorization under way: who asked, for which provider, and what the callback needs.
struct PendingAuthorization
{
    QString provider;
    /// The signed-in user the connection is for; empty for Slack, whose token goes to the app.
    QString userId;
    /// Microsoft: "outlook" or "teams".
    QString service;
    /// PKCE code verifier; empty when the provider takes none.
    QByteArray verifier;
    /// Secret of the browser that opened the authorization; empty until one did.
    QByteArray browser;
    QDateTime expiresAt;
};

/// The OAuth `state` values handed out, in memory: random, for one provider, expiring after ten
/// minutes, tied to the first browser that opens them and good for one callback. States of
/// signed-in users and anonymous ones (Slack's bare authorize route) are kept apart, so no
/// number of anonymous ones can push out a user's.
class OAuthStateStore
{
public:
    static constexpr int kLifetimeSeconds = 600;
    /// States of one user kept at once; a newer one replaces that user's oldest.
    static constexpr qsizetype kMaxPerUser = 20;

    /// At most `maxAnonymous` anonymous states are kept at once; more are refused until some
    /// expire or are used.
    OAuthStateStore(const Clock& clock, qsizetype maxAnonymous);

    /// Keeps `pending` (its expiry set here) under a new state value and returns that value;
    /// none when `pending` names no user and the anonymous states are at their limit.
    std::optional<QString> create(PendingAuthorization pending);
    /// Ties the state to a new browser secret and returns the authorization with it; none when
    /// the state is unknown, expired, of another provider or already opened by a browser.
    std::optional<PendingAuthorization> open(const QString& state, const QString& provider);
    /// Removes and returns the authorization when the state is live, of this provider and
    /// presented by the browser that opened it; otherwise leaves it and returns none.
    std::optional<PendingAuthorization> take(const QString& state, const QString& provider,
                                             const QByteArray& browser);

private:
    void dropExpired();
    /// How many states `userId` (empty: anonymous) holds, and the oldest of them.
    QPair<qsizetype, QString> holdings(const QString& userId) const;

    const Clock& m_clock;
    qsizetype m_maxAnonymous;
    QHash<QString, PendingAuthorization> m_pending;
};

/// Random URL-safe text of `bytes` random bytes.
QString randomToken(int bytes = 32);

} // namespace ovra::server
