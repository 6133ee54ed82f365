#pragma once

#include <QJsonObject>
#include <QString>

namespace ovra {

/// The token item of the older single-workspace layout: the team connected most recently for
/// the first time.
struct SlackTokens
{
    QString accessToken;
    QString teamId;
    QString teamName;

    QJsonObject toJson() const;
    /// Throws DecodeError.
    static SlackTokens fromJson(const QJsonObject& o);

    friend bool operator==(const SlackTokens&, const SlackTokens&) = default;
};

} // namespace ovra
