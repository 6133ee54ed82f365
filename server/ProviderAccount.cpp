#include "ProviderAccount.h"

#include "OAuthFailure.h"
#include "OAuthProvider.h"

#include <QJsonArray>

namespace ovra::server {

namespace {
// Ids arrive as text or as numbers (Todoist).
QString text(const QJsonValue& value)
{
    if (value.isDouble())
        return QString::number(qint64(value.toDouble()));
    return value.toString();
}

QJsonValue optional(const QString& value)
{
    return value.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(value);
}

[[noreturn]] void missing(const OAuthProvider& provider, const char* what)
{
    throw OAuthFailure{"account_lookup_failed",
                       QStringLiteral("%1 did not say which %2 was connected.")
                           .arg(provider.title, QLatin1String(what))};
}

// Linear answers the granted scopes as a list.
QString scopeText(const QJsonValue& scope)
{
    if (!scope.isArray())
        return scope.toString();
    QStringList parts;
    for (const QJsonValue& s : scope.toArray())
        parts.append(s.toString());
    return parts.join(' ');
}

// A connection row's account: the tokens, keyed by `remoteKey` for a reconnect.
ProviderAccount connection(const OAuthProvider& provider, const QJsonObject& tokens,
                           const QDateTime& now, const char* table, const char* remoteKey)
{
    if (tokens.value("access_token").toString().isEmpty())
        throw OAuthFailure{"token_exchange_failed",
                           provider.title + QStringLiteral(" granted no access token.")};
    return ProviderAccount{table, ProviderAccount::tokenColumns(tokens, now),
                           QStringList{"user_id", remoteKey}};
}
} // namespace

QJsonObject ProviderAccount::tokenColumns(const QJsonObject& tokens, const QDateTime& now)
{
    QJsonObject row{{"access_token", tokens.value("access_token").toString()},
                    {"refresh_token", optional(tokens.value("refresh_token").toString())},
                    {"token_type", optional(tokens.value("token_type").toString())},
                    {"scope", optional(scopeText(tokens.value("scope")))}};
    const double lifetime = tokens.value("expires_in").toDouble();
    row.insert("expires_at",
               lifetime > 0
                   ? QJsonValue(now.addSecs(qint64(lifetime)).toUTC().toString(Qt::ISODate))
                   : QJsonValue(QJsonValue::Null));
    return row;
}

ProviderAccount ProviderAccount::fromSlack(const OAuthProvider& provider, const QJsonObject& tokens,
                                           const QJsonObject&, const QString&, const QDateTime&)
{
    // Slack answers 200 with ok false.
    if (!tokens.value("ok").toBool())
        throw OAuthFailure{"token_exchange_failed", "Slack refused the authorization: " +
                                                        tokens.value("error").toString().left(80)};
    // A user token (from user scopes) is what the app reads with; a bot token otherwise.
    const QJsonObject user = tokens.value("authed_user").toObject();
    const bool asUser = !user.value("access_token").toString().isEmpty();
    const QJsonObject& grant = asUser ? user : tokens;
    const QJsonObject team = tokens.value("team").toObject();
    ProviderAccount a;
    a.slack = {grant.value("access_token").toString(), grant.value("token_type").toString(),
               grant.value("scope").toString(),        team.value("id").toString(),
               team.value("name").toString(),          user.value("id").toString()};
    if (a.slack.accessToken.isEmpty())
        throw OAuthFailure{"token_exchange_failed", "Slack granted no access token."};
    if (a.slack.teamId.isEmpty())
        missing(provider, "workspace");
    return a;
}

ProviderAccount ProviderAccount::fromMicrosoft(const OAuthProvider& provider,
                                               const QJsonObject& tokens, const QJsonObject& me,
                                               const QString& service, const QDateTime& now)
{
    ProviderAccount a =
        connection(provider, tokens, now, "microsoft_connections", "microsoft_user_id");
    const QString id = me.value("id").toString();
    if (id.isEmpty())
        missing(provider, "account");
    const QString name = me.value("displayName").toString();
    QString email = me.value("mail").toString();
    if (email.isEmpty())
        email = me.value("userPrincipalName").toString();
    a.row.insert("microsoft_user_id", id);
    a.row.insert("microsoft_user_name", optional(name));
    a.row.insert("microsoft_user_email", optional(email));
    QJsonObject metadata{{"connected_at", now.toUTC().toString(Qt::ISODate)},
                         {"enabled_services", QJsonArray{service}}};
    if (!me.value("jobTitle").toString().isEmpty())
        metadata.insert("job_title", me.value("jobTitle").toString());
    if (!me.value("officeLocation").toString().isEmpty())
        metadata.insert("office_location", me.value("officeLocation").toString());
    a.row.insert("metadata", metadata);
    a.callback = {{"microsoft_user_id", id}, {"email", email}, {"name", name}};
    return a;
}

ProviderAccount ProviderAccount::fromNotion(const OAuthProvider& provider,
                                            const QJsonObject& tokens, const QJsonObject&,
                                            const QString&, const QDateTime& now)
{
    ProviderAccount a =
        connection(provider, tokens, now, "notion_connections", "notion_workspace_id");
    const QString workspace = tokens.value("workspace_id").toString();
    if (workspace.isEmpty())
        missing(provider, "workspace");
    const QString name = tokens.value("workspace_name").toString();
    a.row.insert("notion_workspace_id", workspace);
    a.row.insert("notion_workspace_name", optional(name));
    a.row.insert("notion_bot_id", optional(tokens.value("bot_id").toString()));
    if (tokens.value("owner").isObject())
        a.row.insert("owner", tokens.value("owner"));
    a.callback = {{"workspace_id", workspace}, {"workspace", name}};
    return a;
}

ProviderAccount ProviderAccount::fromLinear(const OAuthProvider& provider,
                                            const QJsonObject& tokens, const QJsonObject& answer,
                                            const QString&, const QDateTime& now)
{
    ProviderAccount a =
        connection(provider, tokens, now, "linear_connections", "linear_organization_id");
    const QJsonObject viewer = answer.value("data").toObject().value("viewer").toObject();
    const QJsonObject organization = viewer.value("organization").toObject();
    const QString orgId = organization.value("id").toString();
    if (orgId.isEmpty() || viewer.value("id").toString().isEmpty())
        missing(provider, "organization");
    const QString orgName = organization.value("name").toString();
    a.row.insert("linear_organization_id", orgId);
    a.row.insert("linear_organization_name", optional(orgName));
    a.row.insert("linear_organization_url_key", optional(organization.value("urlKey").toString()));
    a.row.insert("linear_user_id", viewer.value("id").toString());
    a.row.insert("linear_user_name", optional(viewer.value("name").toString()));
    a.row.insert("linear_user_email", optional(viewer.value("email").toString()));
    a.callback = {{"organization_id", orgId}, {"organization", orgName}};
    return a;
}

ProviderAccount ProviderAccount::fromTodoist(const OAuthProvider& provider,
                                             const QJsonObject& tokens, const QJsonObject& user,
                                             const QString&, const QDateTime& now)
{
    ProviderAccount a = connection(provider, tokens, now, "todoist_connections", "todoist_user_id");
    const QString id = text(user.value("id"));
    if (id.isEmpty())
        missing(provider, "account");
    const QString name = user.value("full_name").toString();
    a.row.insert("todoist_user_id", id);
    a.row.insert("todoist_user_name", optional(name));
    a.row.insert("todoist_user_email", optional(user.value("email").toString()));
    a.callback = {{"account_id", "$row_id"}, {"user", name}};
    return a;
}

ProviderAccount ProviderAccount::fromTickTick(const OAuthProvider& provider,
                                              const QJsonObject& tokens, const QJsonObject&,
                                              const QString&, const QDateTime& now)
{
    // TickTick's Open API names no account, so a user has one TickTick connection, which a
    // reconnect renews.
    ProviderAccount a =
        connection(provider, tokens, now, "ticktick_connections", "ticktick_user_id");
    a.row.insert("ticktick_user_id", "primary");
    a.callback = {{"account_id", "$row_id"}};
    return a;
}

} // namespace ovra::server
