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

QString MicrosoftAccount::label() const
{
    return microsoftUserName.value_or(microsoftUserEmail.value_or(microsoftUserId));
}

MicrosoftAccount MicrosoftAccount::fromJson(const QJsonObject& o)
{
    MicrosoftAccount a;
    a.id = json::requireUuid(o, QStringLiteral("id"));
    a.userId = json::requireUuid(o, QStringLiteral("user_id"));
    a.microsoftUserId = json::requireString(o, QStringLiteral("microsoft_user_id"));
    a.microsoftUserName = json::optionalString(o, QStringLiteral("microsoft_user_name"));
    a.microsoftUserEmail = json::optionalString(o, QStringLiteral("microsoft_user_email"));
    a.tokenType = json::optionalString(o, QStringLiteral("token_type"));
    a.scope = json::optionalString(o, QStringLiteral("scope"));
    a.expiresAt = cloudTimestamp::optional(o, QStringLiteral("expires_at"));
    const QJsonValue metadata = o.value(QStringLiteral("metadata"));
    if (metadata.isObject())
        a.metadata = MicrosoftMetadata::fromJson(metadata.toObject());
    else if (!metadata.isUndefined() && !metadata.isNull())
        throw DecodeError(QStringLiteral("metadata"), QStringLiteral("not an object"));
    a.createdAt = cloudTimestamp::require(o, QStringLiteral("created_at"));
    a.updatedAt = cloudTimestamp::require(o, QStringLiteral("updated_at"));
    a.lastSyncAt = cloudTimestamp::optional(o, QStringLiteral("last_sync_at"));
    return a;
}

} // namespace ovra
