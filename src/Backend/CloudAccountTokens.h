#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QUuid>
#include <optional>

namespace ovra {

/// What this machine writes into `account_tokens`.
struct CloudAccountTokensInsert
{
    QUuid accountId;
    QString accessTokenEncrypted;
    std::optional<QString> refreshTokenEncrypted;
    std::optional<QString> tokenType;
    std::optional<QString> scope;
    std::optional<QDateTime> expiresAt;

    QJsonObject toJson() const;
};

/// An `account_tokens` row: the encrypted tokens of one `connected_accounts` row, as written
/// above plus the back end's own columns.
struct CloudAccountTokens : CloudAccountTokensInsert
{
    QUuid id;
    QDateTime updatedAt;

    /// Throws DecodeError when a required column is missing, null or malformed.
    static CloudAccountTokens fromJson(const QJsonObject& row);
};

} // namespace ovra
