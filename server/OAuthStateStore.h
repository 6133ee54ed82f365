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
    /// The signed-in user the connection (Slack: the session key's grant) is for.
    QString userId;
    /// Microsoft: "outlook" or "teams".
    QString service;
    /// PKCE code verifier; empty when the provider takes none.
    QByteArray verifier;
    /// Secret of the browser that opened the authorization; empty until one did.
    QByteArray browser;
    QDateTime expiresAt;
};

/// The OAuth `state` values handed out to signed-in users, in memory: random, for one provider,
/// expiring after ten minutes, tied to the first browser that opens them and good for one
/// callback.
class OAuthStateStore
{
public:
    static constexpr int kLifetimeSeconds = 600;
    /// States of one user kept at once; a newer one replaces that user's oldest.
    static constexpr qsizetype kMaxPerUser = 20;

    explicit OAuthStateStore(const Clock& clock);

    /// Keeps `pending` (its expiry set here) under a new state value and returns that value.
    QString create(PendingAuthorization pending);
    /// Ties the state to a new browser secret and returns the authorization with it; none when
    /// the state is unknown, expired, of another provider or already opened by a browser.
    std::optional<PendingAuthorization> open(const QString& state, const QString& provider);
    /// Removes and returns the authorization when the state is live, of this provider and
    /// presented by the browser that opened it; otherwise leaves it and returns none.
    std::optional<PendingAuthorization> take(const QString& state, const QString& provider,
                                             const QByteArray& browser);

private:
    void dropExpired();
    /// How many states `userId` holds, and the oldest of them.
    QPair<qsizetype, QString> holdings(const QString& userId) const;

    const Clock& m_clock;
    QHash<QString, PendingAuthorization> m_pending;
};

/// Random URL-safe text of `bytes` random bytes.
QString randomToken(int bytes = 32);
/// Whether two secrets are equal and not empty, in time that does not depend on where they differ.
bool sameSecret(const QByteArray& a, const QByteArray& b);

} // namespace ovra::server
