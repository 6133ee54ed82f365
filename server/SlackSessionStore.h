#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>

namespace ovra {
class Clock;
} // namespace ovra

namespace ovra::server {

/// What Slack granted, as the app's token route answers it.
struct SlackGrant
{
    QString accessToken;
    QString tokenType;
    QString scope;
    QString teamId;
    QString teamName;
    QString userId;
};

/// Grants waiting for the app under a session key: in memory, single use, for the user whose
/// connect made them, and short-lived: the app asks for its grant right after the callback.
class SlackSessionStore
{
public:
    static constexpr int kLifetimeSeconds = 60;

    explicit SlackSessionStore(const Clock& clock);

    /// Returns the new session key of `userId`'s grant.
    QString put(SlackGrant grant, QString userId);
    /// The grant once; none when the key is unknown, used or expired, or another user's (whose
    /// key then stays usable by its own user).
    std::optional<SlackGrant> take(const QString& key, const QString& userId);

private:
    struct Entry
    {
        SlackGrant grant;
        QString userId;
        QDateTime expiresAt;
    };

    const Clock& m_clock;
    QHash<QString, Entry> m_entries;
};

} // namespace ovra::server
