#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace ovra {

/// The `metadata` object of a `connected_accounts` row; absent fields are left out.
struct CloudAccountMetadata
{
    std::optional<QString> scopes;
    std::optional<QString> hostedDomain;
    std::optional<QString> teamDomain;
    std::optional<QString> userId;
    std::optional<QString> userName;
    std::optional<QString> teamIcon;
    std::optional<QString> localAccountId;

    QJsonObject toJson() const;
    /// Throws DecodeError on a value of the wrong type.
    static CloudAccountMetadata fromJson(const QJsonObject& object);

    friend bool operator==(const CloudAccountMetadata&, const CloudAccountMetadata&) = default;
};

} // namespace ovra
