#pragma once

#include <QJsonObject>
#include <QString>

namespace ovra {

/// The user item of the older single-workspace layout.
struct SlackUserInfo
{
    QString userId;
    QString email;
    QString name;
    QString teamId;
    QString teamName;

    QJsonObject toJson() const;
    /// Throws DecodeError.
    static SlackUserInfo fromJson(const QJsonObject& o);

    friend bool operator==(const SlackUserInfo&, const SlackUserInfo&) = default;
};

} // namespace ovra
