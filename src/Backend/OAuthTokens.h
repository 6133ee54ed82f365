#pragma once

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

    friend bool operator==(const OAuthTokens&, const OAuthTokens&) = default;
};

} // namespace ovra
