#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace ovra {

/// A Slack user as `users.info` describes them.
struct SlackUserProfile
{
    QString id;
    /// The first name that is not empty: the display name, the real name (the profile's, then
    /// the user's), the user name; else "Unknown". Slack sends "" for a display name never set.
    QString name;
    std::optional<QString> email;

    /// From the answer's "user" object. Throws DecodeError.
    static SlackUserProfile fromJson(const QJsonObject& user);
};

} // namespace ovra
