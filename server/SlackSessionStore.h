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

/// Grants waiting for the app under a session key: in memory, single use, five minutes.
class SlackSessionStore
{
public:
    static constexpr int kLifetimeSeconds = 300;

    explicit SlackSessionStore(const Clock& clock);

    /// Returns the new session key.
    QString put(SlackGrant grant);
    /// The grant once; none when the key is unknown, used or expired.
    std::optional<SlackGrant> take(const QString& key);

private:
    struct Entry
    {
        SlackGrant grant;
        QDateTime expiresAt;
    };

    const Clock& m_clock;
    QHash<QString, Entry> m_entries;
};

} // namespace ovra::server
