#include "MicrosoftAccount.h"

#include "CloudTimestamp.h"
#include "Json.h"

#include <QJsonArray>

namespace ovra {
namespace {

std::optional<QStringList> optionalStringList(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isArray())
        throw DecodeError(key, QStringLiteral("not an array"));
    QStringList list;
    for (const QJsonValue& item : v.toArray()) {
        if (!item.isString())
            throw DecodeError(key, QStringLiteral("not a list of texts"));
        list.append(item.toString());
    }
    return list;
}

} // namespace

QStringList MicrosoftAccount::defaultServices()
{
    return {QStringLiteral("outlook"), QStringLiteral("teams")};
}

MicrosoftAccount::MicrosoftMetadata
MicrosoftAccount::MicrosoftMetadata::fromJson(const QJsonObject& o)
{
    return {json::optionalString(o, QStringLiteral("connected_at")),
            json::optionalString(o, QStringLiteral("job_title")),
            json::optionalString(o, QStringLiteral("office_location")),
            optionalStringList(o, QStringLiteral("enabled_services"))};
}

QStringList MicrosoftAccount::enabledServices() const
{
    if (metadata && metadata->enabledServices)
        return *metadata->enabledServices;
    return defaultServices();
}

MicrosoftAccount MicrosoftAccount::fromJson(const QJsonObject& o)
{
    MicrosoftAccount a{ServiceAccount::fromJson(o, QStringLiteral("microsoft"))};
    a.expiresAt = cloudTimestamp::optional(o, QStringLiteral("expires_at"));
    const QJsonValue metadata = o.value(QStringLiteral("metadata"));
    if (metadata.isObject())
        a.metadata = MicrosoftMetadata::fromJson(metadata.toObject());
    else if (!metadata.isUndefined() && !metadata.isNull())
        throw DecodeError(QStringLiteral("metadata"), QStringLiteral("not an object"));
    return a;
}

} // namespace ovra
