#include "SlackWorkspaceJson.h"

#include "Json.h"

namespace ovra::slackJson {
namespace {

using Status = SlackWorkspace::WorkspaceStatus;
using TokenType = SlackWorkspaceTokens::TokenType;

Status parseStatus(const QString& name)
{
    for (const Status s : {Status::ok, Status::needsReauth, Status::error, Status::disabled}) {
        if (statusName(s) == name)
            return s;
    }
    throw DecodeError(QStringLiteral("status"), QStringLiteral("unknown case"));
}

TokenType parseTokenType(const QString& name)
{
    if (name == QLatin1String("bot"))
        return TokenType::bot;
    if (name == QLatin1String("user"))
        return TokenType::user;
    throw DecodeError(QStringLiteral("tokenType"), QStringLiteral("unknown case"));
}

} // namespace

QString statusName(Status status)
{
    switch (status) {
    case Status::ok:
        return QStringLiteral("ok");
    case Status::needsReauth:
        return QStringLiteral("needsReauth");
    case Status::error:
        return QStringLiteral("error");
    case Status::disabled:
        return QStringLiteral("disabled");
    }
    Q_UNREACHABLE();
}

QJsonObject toJson(const SlackWorkspace& w)
{
    QJsonObject o{{QStringLiteral("id"), json::uuidString(w.id)},
                  {QStringLiteral("teamId"), w.teamId},
                  {QStringLiteral("teamName"), w.teamName},
                  {QStringLiteral("userId"), w.userId},
                  {QStringLiteral("userName"), w.userName},
                  {QStringLiteral("isEnabled"), w.isEnabled},
                  {QStringLiteral("status"), statusName(w.status)},
                  {QStringLiteral("addedAt"), json::encodeDate(w.addedAt)}};
    json::putOptional(o, QStringLiteral("teamDomain"), w.teamDomain);
    json::putOptional(o, QStringLiteral("userEmail"), w.userEmail);
    json::putOptional(o, QStringLiteral("lastSyncAt"), w.lastSyncAt, &json::encodeDate);
    return o;
}

SlackWorkspace workspaceFromJson(const QJsonObject& o)
{
    SlackWorkspace w;
    w.id = json::requireUuid(o, QStringLiteral("id"));
    w.teamId = json::requireString(o, QStringLiteral("teamId"));
    w.teamName = json::requireString(o, QStringLiteral("teamName"));
    w.teamDomain = json::optionalString(o, QStringLiteral("teamDomain"));
    w.userId = json::requireString(o, QStringLiteral("userId"));
    w.userEmail = json::optionalString(o, QStringLiteral("userEmail"));
    w.userName = json::requireString(o, QStringLiteral("userName"));
    w.isEnabled = json::requireBool(o, QStringLiteral("isEnabled"));
    w.status = parseStatus(json::requireString(o, QStringLiteral("status")));
    w.lastSyncAt = json::optionalDate(o, QStringLiteral("lastSyncAt"));
    w.addedAt = json::requireDate(o, QStringLiteral("addedAt"));
    return w;
}

QJsonObject toJson(const SlackWorkspaceTokens& t)
{
    QJsonObject o{{QStringLiteral("workspaceId"), json::uuidString(t.workspaceId)},
                  {QStringLiteral("accessToken"), t.accessToken},
                  {QStringLiteral("tokenType"),
                   t.tokenType == TokenType::bot ? QStringLiteral("bot") : QStringLiteral("user")}};
    json::putOptional(o, QStringLiteral("scope"), t.scope);
    return o;
}

SlackWorkspaceTokens tokensFromJson(const QJsonObject& o)
{
    SlackWorkspaceTokens t;
    t.workspaceId = json::requireUuid(o, QStringLiteral("workspaceId"));
    t.accessToken = json::requireString(o, QStringLiteral("accessToken"));
    t.tokenType = parseTokenType(json::requireString(o, QStringLiteral("tokenType")));
    t.scope = json::optionalString(o, QStringLiteral("scope"));
    return t;
}

} // namespace ovra::slackJson
