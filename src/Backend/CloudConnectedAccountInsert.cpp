#include "CloudConnectedAccountInsert.h"

#include "GoogleAccount.h"
#include "Json.h"
#include "SlackWorkspace.h"

namespace ovra {

QJsonObject CloudConnectedAccountInsert::toJson() const
{
    QJsonObject o{
        {QStringLiteral("user_id"), json::uuidString(userId)},
        {QStringLiteral("provider"), provider},
        {QStringLiteral("provider_account_id"), providerAccountId},
        {QStringLiteral("is_enabled"), isEnabled},
        {QStringLiteral("status"), status},
    };
    json::putOptional(o, QStringLiteral("account_email"), accountEmail);
    json::putOptional(o, QStringLiteral("display_name"), displayName);
    json::putOptional(o, QStringLiteral("metadata"), metadata,
                      [](const CloudAccountMetadata& m) { return m.toJson(); });
    return o;
}

CloudConnectedAccountInsert CloudConnectedAccountInsert::fromGoogle(const GoogleAccount& account,
                                                                    const QUuid& userId)
{
    CloudAccountMetadata metadata;
    metadata.localAccountId = json::uuidString(account.id);
    return {userId,
            QStringLiteral("google"),
            account.providerUserId,
            account.email,
            account.displayName,
            account.isEnabled,
            QStringLiteral("ok"),
            metadata};
}

CloudConnectedAccountInsert CloudConnectedAccountInsert::fromSlack(const SlackWorkspace& workspace,
                                                                   const QUuid& userId)
{
    CloudAccountMetadata metadata;
    metadata.teamDomain = workspace.teamDomain;
    metadata.userId = workspace.userId;
    metadata.userName = workspace.userName;
    metadata.localAccountId = json::uuidString(workspace.id);
    return {userId,
            QStringLiteral("slack"),
            workspace.teamId,
            workspace.userEmail,
            workspace.teamName,
            workspace.isEnabled,
            QStringLiteral("ok"),
            metadata};
}

} // namespace ovra
