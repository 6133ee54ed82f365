#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace ovra {

/// A Slack user as `users.info` describes them.
struct SlackUserProfile
{
    QString id;
    /// The display name, else the real name, else the user name (an empty one counts), else
    /// "Unknown".
    QString name;
    std::optional<QString> email;

    /// From the answer's "user" object. Throws DecodeError.
    static SlackUserProfile fromJson(const QJsonObject& user);
};

} // namespace ovra
