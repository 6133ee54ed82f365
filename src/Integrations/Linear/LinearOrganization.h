#pragma once

#include "ServiceAccount.h"

namespace ovra {

/// One row of `linear_connections` without its token: a connected Linear organization.
struct LinearOrganization : ServiceAccount
{
    struct LinearMetadata
    {
        /// As the back end wrote it; never read as a date.
        std::optional<QString> connectedAt;
        friend bool operator==(const LinearMetadata&, const LinearMetadata&) = default;
    };

    QString linearOrganizationId;
    std::optional<QString> linearOrganizationName;
    std::optional<QString> linearOrganizationUrlKey;
    std::optional<QDateTime> expiresAt;
    std::optional<LinearMetadata> metadata;

    /// The organization's name, else Linear's id of it (not its user's).
    QString label() const { return linearOrganizationName.value_or(linearOrganizationId); }
    /// Throws DecodeError on a missing, null or mistyped required column.
    static LinearOrganization fromJson(const QJsonObject& o);

    friend bool operator==(const LinearOrganization&, const LinearOrganization&) = default;
};

} // namespace ovra
