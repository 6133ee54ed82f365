#pragma once

#include <QString>
#include <QUuid>
#include <optional>

namespace ovra::accountRow {

/// The accounts list's id of a provider's account: "<provider>-<UUID>".
QString id(const QString& providerId, const QUuid& accountId);
/// The account UUID of such an id; none when it belongs to another provider or names no UUID.
std::optional<QUuid> uuid(const QString& rowId, const QString& providerId);

} // namespace ovra::accountRow
