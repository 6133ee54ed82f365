#include "CloudIMAPConnection.h"

#include "CloudTimestamp.h"
#include "Json.h"

namespace ovra {

CloudIMAPConnection CloudIMAPConnection::fromJson(const QJsonObject& row)
{
    CloudIMAPConnection c;
    c.id = json::requireUuid(row, QStringLiteral("id"));
    c.userId = json::requireUuid(row, QStringLiteral("user_id"));
    c.email = json::requireString(row, QStringLiteral("email"));
    c.provider = json::requireString(row, QStringLiteral("provider"));
    c.imapHost = json::requireString(row, QStringLiteral("imap_host"));
    c.imapPort = int(json::requireInt(row, QStringLiteral("imap_port")));
    c.imapSecurity = json::requireString(row, QStringLiteral("imap_security"));
    c.username = json::requireString(row, QStringLiteral("username"));
    c.displayName = json::optionalString(row, QStringLiteral("display_name"));
    c.isEnabled = json::requireBool(row, QStringLiteral("is_enabled"));
    c.status = json::requireString(row, QStringLiteral("status"));
    c.lastError = json::optionalString(row, QStringLiteral("last_error"));
    c.lastSyncAt = cloudTimestamp::optional(row, QStringLiteral("last_sync_at"));
    c.syncCursor = json::optionalString(row, QStringLiteral("sync_cursor"));
    c.connectedAt = cloudTimestamp::require(row, QStringLiteral("connected_at"));
    c.updatedAt = cloudTimestamp::optional(row, QStringLiteral("updated_at"));
    c.passwordEncrypted = json::requireString(row, QStringLiteral("password_encrypted"));
    return c;
}

IMAPAccount CloudIMAPConnection::toIMAPAccount() const
{
    IMAPAccount a;
    a.id = id;
    a.email = email;
    a.provider = imapProvider::fromRaw(provider).value_or(IMAPProvider::custom);
    a.imapHost = imapHost;
    a.imapPort = imapPort;
    a.security = imapSecurityFromRaw(imapSecurity).value_or(IMAPSecurity::ssl);
    a.username = username;
    a.displayName = displayName;
    a.isEnabled = isEnabled;
    a.status = imapAccountStatusFromRaw(status).value_or(IMAPAccountStatus::ok);
    a.statusMessage = lastError;
    a.lastSyncAt = lastSyncAt;
    a.createdAt = connectedAt;
    return a;
}

QJsonObject CloudIMAPConnectionInsert::toJson() const
{
    QJsonObject o{
        {QStringLiteral("id"), json::uuidString(id)},
        {QStringLiteral("user_id"), json::uuidString(userId)},
        {QStringLiteral("email"), email},
        {QStringLiteral("provider"), provider},
        {QStringLiteral("imap_host"), imapHost},
        {QStringLiteral("imap_port"), imapPort},
        {QStringLiteral("imap_security"), imapSecurity},
        {QStringLiteral("username"), username},
        {QStringLiteral("is_enabled"), isEnabled},
        {QStringLiteral("status"), status},
        {QStringLiteral("password_encrypted"), passwordEncrypted},
    };
    json::putOptional(o, QStringLiteral("display_name"), displayName);
    return o;
}

CloudIMAPConnectionInsert CloudIMAPConnectionInsert::fromAccount(const IMAPAccount& account,
                                                                 const QUuid& userId,
                                                                 const QString& passwordEncrypted)
{
    return {account.id,
            userId,
            account.email,
            imapProvider::rawValue(account.provider),
            account.imapHost,
            account.imapPort,
            rawValue(account.security),
            account.username,
            account.displayName,
            account.isEnabled,
            rawValue(account.status),
            passwordEncrypted};
}

} // namespace ovra
