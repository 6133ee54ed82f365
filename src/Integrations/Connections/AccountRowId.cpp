#include "AccountRowId.h"

#include "Json.h"

namespace ovra::accountRow {

QString id(const QString& providerId, const QUuid& accountId)
{
    return providerId + QLatin1Char('-') + accountId.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> uuid(const QString& rowId, const QString& providerId)
{
    const QString prefix = providerId + QLatin1Char('-');
    if (!rowId.startsWith(prefix))
        return std::nullopt;
    return json::parseUuid(rowId.mid(prefix.size()));
}

} // namespace ovra::accountRow
