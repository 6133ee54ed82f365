#pragma once

#include "ProviderAccount.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>

namespace ovra {
class Clock;
} // namespace ovra

namespace ovra::server {

/// What a connect's callback produced: the provider's account (Slack's grant, or the connection
/// row still to be saved) and the service it was connected for.
struct ConnectResult
{
    QString provider;
    /// Microsoft's "outlook" or "teams"; empty elsewhere.
    QString service;
    ProviderAccount account;
};

/// Connect results waiting for the app under a session key: in memory, single use, for the
/// user whose connect made them, and short-lived: the app claims its result right after the
/// callback.
class ConnectSessionStore
{
public:
    static constexpr int kLifetimeSeconds = 60;
    /// Unclaimed results of one user kept at once; a newer one replaces that user's oldest.
    static constexpr qsizetype kMaxPerUser = 20;

    struct Entry
    {
        ConnectResult result;
        QString userId;
        QDateTime expiresAt;
        /// Order of making, which the per-user bound goes by.
        quint64 serial = 0;
    };

    explicit ConnectSessionStore(const Clock& clock);

    /// Returns the new session key of `userId`'s result.
    QString put(ConnectResult result, QString userId);
    /// The result once; none when the key is unknown, used or expired, or another user's or
    /// another provider's (whose key then stays usable where it belongs).
    std::optional<Entry> take(const QString& key, const QString& provider, const QString& userId);
    /// Returns what `take` gave for `key` when its use failed, until the expiry it had.
    void putBack(const QString& key, Entry entry);

private:
    /// Drops `userId`'s oldest result when they hold as many as the bound.
    void makeRoom(const QString& userId);

    const Clock& m_clock;
    QHash<QString, Entry> m_entries;
    quint64 m_made = 0;
};

} // namespace ovra::server
