#pragma once

#include "SupabaseUser.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace ovra {

/// A signed-in session: the access token, the refresh token and when the access token expires.
struct SupabaseSession
{
    QString accessToken;
    QString tokenType = QStringLiteral("bearer");
    QString refreshToken;
    QDateTime expiresAt;
    SupabaseUser user;

    /// True when the access token expires within `margin` seconds of `now`.
    bool expiresWithin(const QDateTime& now, qint64 margin) const;

    /// Reads the token endpoint's answer (or a stored copy). "expires_at" wins over
    /// "expires_in", which counts from `now`. Throws DecodeError on a missing token or user.
    static SupabaseSession fromJson(const QJsonObject& o, const QDateTime& now);
    QJsonObject toJson() const;

    bool operator==(const SupabaseSession& other) const = default;
};

} // namespace ovra

Q_DECLARE_METATYPE(ovra::SupabaseSession)
