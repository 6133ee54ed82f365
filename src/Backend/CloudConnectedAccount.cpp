#include "CloudConnectedAccount.h"

#include "CloudTimestamp.h"
#include "Json.h"

namespace ovra {

CloudConnectedAccount CloudConnectedAccount::fromJson(const QJsonObject& row)
{
    CloudConnectedAccount a;
    a.id = json::requireUuid(row, QStringLiteral("id"));
    a.userId = json::requireUuid(row, QStringLiteral("user_id"));
    a.provider = json::requireString(row, QStringLiteral("provider"));
    a.providerAccountId = json::requireString(row, QStringLiteral("provider_account_id"));
    a.accountEmail = json::optionalString(row, QStringLiteral("account_email"));
    a.displayName = json::optionalString(row, QStringLiteral("display_name"));
    a.isEnabled = json::requireBool(row, QStringLiteral("is_enabled"));
    a.isActive = json::optionalBool(row, QStringLiteral("is_active"));
    a.status = json::requireString(row, QStringLiteral("status"));
    a.lastSyncAt = cloudTimestamp::optional(row, QStringLiteral("last_sync_at"));
    a.connectedAt = cloudTimestamp::require(row, QStringLiteral("connected_at"));
    const QJsonValue metadata = row.value(QStringLiteral("metadata"));
    if (!metadata.isNull() && !metadata.isUndefined()) {
        if (!metadata.isObject())
            throw DecodeError(QStringLiteral("metadata"), QStringLiteral("not an object"));
        try {
            a.metadata = CloudAccountMetadata::fromJson(metadata.toObject());
        } catch (const DecodeError& e) {
            throw DecodeError(QStringLiteral("metadata.") + e.path, e.message);
        }
    }
    return a;
}

std::optional<SlackWorkspace> CloudConnectedAccount::toSlackWorkspace() const
{
    if (provider != QLatin1String("slack"))
        return std::nullopt;
    const CloudAccountMetadata m = metadata.value_or(CloudAccountMetadata{});
    SlackWorkspace w;
    const auto localId = m.localAccountId ? json::parseUuid(*m.localAccountId) : std::nullopt;
    w.id = localId.value_or(QUuid::createUuid());
    w.teamId = providerAccountId;
    w.teamName = displayName.value_or(QStringLiteral("Unknown Workspace"));
    w.teamDomain = m.teamDomain;
    w.userId = m.userId.value_or(QString());
    w.userEmail = accountEmail;
    w.userName = m.userName.value_or(QString());
    w.isEnabled = isEnabled;
    using S = SlackWorkspace::WorkspaceStatus;
    w.status = status == QLatin1String("ok")             ? S::ok
               : status == QLatin1String("needs_reauth") ? S::needsReauth
               : status == QLatin1String("disabled")     ? S::disabled
                                                         : S::error;
    w.lastSyncAt = lastSyncAt;
    w.addedAt = connectedAt;
    return w;
}

} // namespace ovra
