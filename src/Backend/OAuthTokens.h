#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace ovra {

/// An OAuth token set of a connected account.
struct OAuthTokens
{
    QString accessToken;
    std::optional<QString> refreshToken;
    QDateTime expiresAt;
    QString tokenType;

    /// JSON object with the field names as keys, "refreshToken" left out when absent and
    /// "expiresAt" in seconds since 2001-01-01.
    QByteArray toJson() const;
    /// Throws DecodeError.
    static OAuthTokens fromJson(const QByteArray& json);

    friend bool operator==(const OAuthTokens&, const OAuthTokens&) = default;
};

} // namespace ovra
