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

    struct Entry
    {
        ConnectResult result;
        QString userId;
        QDateTime expiresAt;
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
    const Clock& m_clock;
    QHash<QString, Entry> m_entries;
};

} // namespace ovra::server
