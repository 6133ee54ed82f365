#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QUuid>
#include <optional>

namespace ovra {

/// One row of `linear_connections` without its token: a connected Linear organization.
struct LinearOrganization
{
    struct LinearMetadata
    {
        /// As the back end wrote it; never read as a date.
        std::optional<QString> connectedAt;
        friend bool operator==(const LinearMetadata&, const LinearMetadata&) = default;
    };

    QUuid id;
    QUuid userId;
    QString linearUserId;
    std::optional<QString> linearUserName;
    std::optional<QString> linearUserEmail;
    QString linearOrganizationId;
    std::optional<QString> linearOrganizationName;
    std::optional<QString> linearOrganizationUrlKey;
    std::optional<QString> tokenType;
    std::optional<QString> scope;
    std::optional<QDateTime> expiresAt;
    std::optional<LinearMetadata> metadata;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QDateTime> lastSyncAt;

    /// The organization's name, else Linear's id of it.
    QString label() const { return linearOrganizationName.value_or(linearOrganizationId); }
    /// Throws DecodeError on a missing, null or mistyped required column.
    static LinearOrganization fromJson(const QJsonObject& o);

    friend bool operator==(const LinearOrganization&, const LinearOrganization&) = default;
};

} // namespace ovra
