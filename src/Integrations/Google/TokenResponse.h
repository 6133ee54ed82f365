#pragma once

#include "OAuthTokens.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace ovra {

/// A 200 answer of Google's token endpoint: to a refresh, or (with the id_token) to the code
/// exchange.
struct TokenResponse
{
    QString accessToken;
    std::optional<QString> refreshToken;
    qint64 expiresIn = 0;
    QString tokenType;
    std::optional<QString> scope;
    std::optional<QString> idToken;

    /// Throws DecodeError; with `requireIdToken` a missing "id_token" fails too.
    static TokenResponse fromJson(const QByteArray& body, bool requireIdToken);
    /// The token set as received at `now`; `sentRefreshToken` stays when the answer brings none.
    OAuthTokens toTokens(const QDateTime& now,
                         const std::optional<QString>& sentRefreshToken = std::nullopt) const;
};

} // namespace ovra
