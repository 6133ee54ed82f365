#include "NotionWorkspace.h"

#include "CloudTimestamp.h"
#include "Json.h"
#include "ServiceReply.h"

namespace ovra {
namespace {

using json::optionalString;
using Owner = NotionWorkspace::NotionOwner;
using User = Owner::NotionUser;

User userFromJson(const QJsonObject& o)
{
    return {optionalString(o, QStringLiteral("id")), optionalString(o, QStringLiteral("name")),
            optionalString(o, QStringLiteral("avatar_url")),
            serviceReply::optionalRecord<User::NotionPerson>(
                o, QStringLiteral("person"), [](const QJsonObject& p) {
                    return User::NotionPerson{optionalString(p, QStringLiteral("email"))};
                })};
}

Owner ownerFromJson(const QJsonObject& o)
{
    return {optionalString(o, QStringLiteral("type")),
            serviceReply::optionalRecord<User>(o, QStringLiteral("user"), &userFromJson)};
}

NotionWorkspace::NotionMetadata metadataFromJson(const QJsonObject& o)
{
    return {optionalString(o, QStringLiteral("workspace_icon")),
            optionalString(o, QStringLiteral("duplicated_template_id")),
            optionalString(o, QStringLiteral("connected_at"))};
}

} // namespace

NotionWorkspace NotionWorkspace::fromJson(const QJsonObject& o)
{
    NotionWorkspace w;
    w.id = json::requireUuid(o, QStringLiteral("id"));
    w.userId = json::requireUuid(o, QStringLiteral("user_id"));
    w.notionWorkspaceId = json::requireString(o, QStringLiteral("notion_workspace_id"));
    w.notionWorkspaceName = optionalString(o, QStringLiteral("notion_workspace_name"));
    w.notionBotId = optionalString(o, QStringLiteral("notion_bot_id"));
    w.tokenType = optionalString(o, QStringLiteral("token_type"));
    w.owner = serviceReply::optionalRecord<Owner>(o, QStringLiteral("owner"), &ownerFromJson);
    w.metadata = serviceReply::optionalRecord<NotionMetadata>(o, QStringLiteral("metadata"),
                                                              &metadataFromJson);
    w.createdAt = cloudTimestamp::require(o, QStringLiteral("created_at"));
    w.updatedAt = cloudTimestamp::require(o, QStringLiteral("updated_at"));
    return w;
}

} // namespace ovra
