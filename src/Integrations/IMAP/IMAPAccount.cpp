#include "IMAPAccount.h"

#include "Json.h"

namespace ovra {

QString IMAPAccount::idString() const
{
    return json::uuidString(id);
}

QJsonObject IMAPAccount::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), idString());
    o.insert(QStringLiteral("email"), email);
    o.insert(QStringLiteral("provider"), imapProvider::rawValue(provider));
    o.insert(QStringLiteral("imapHost"), imapHost);
    o.insert(QStringLiteral("imapPort"), imapPort);
    o.insert(QStringLiteral("security"), rawValue(security));
    o.insert(QStringLiteral("username"), username);
    json::putOptional(o, QStringLiteral("displayName"), displayName);
    o.insert(QStringLiteral("isEnabled"), isEnabled);
    o.insert(QStringLiteral("status"), rawValue(status));
    json::putOptional(o, QStringLiteral("statusMessage"), statusMessage);
    json::putOptional(o, QStringLiteral("lastSyncAt"), lastSyncAt, json::encodeDate);
    o.insert(QStringLiteral("createdAt"), json::encodeDate(createdAt));
    return o;
}

IMAPAccount IMAPAccount::fromJson(const QJsonObject& o)
{
    IMAPAccount a;
    a.id = json::requireUuid(o, QStringLiteral("id"));
    a.email = json::requireString(o, QStringLiteral("email"));
    const QString provider = json::requireString(o, QStringLiteral("provider"));
    const auto p = imapProvider::fromRaw(provider);
    if (!p)
        throw DecodeError(QStringLiteral("provider"), QStringLiteral("unknown provider"));
    a.provider = *p;
    a.imapHost = json::requireString(o, QStringLiteral("imapHost"));
    a.imapPort = int(json::requireInt(o, QStringLiteral("imapPort")));
    const auto s = imapSecurityFromRaw(json::requireString(o, QStringLiteral("security")));
    if (!s)
        throw DecodeError(QStringLiteral("security"), QStringLiteral("unknown security"));
    a.security = *s;
    a.username = json::requireString(o, QStringLiteral("username"));
    a.displayName = json::optionalString(o, QStringLiteral("displayName"));
    a.isEnabled = json::requireBool(o, QStringLiteral("isEnabled"));
    const auto st = imapAccountStatusFromRaw(json::requireString(o, QStringLiteral("status")));
    if (!st)
        throw DecodeError(QStringLiteral("status"), QStringLiteral("unknown status"));
    a.status = *st;
    a.statusMessage = json::optionalString(o, QStringLiteral("statusMessage"));
    a.lastSyncAt = json::optionalDate(o, QStringLiteral("lastSyncAt"));
    a.createdAt = json::requireDate(o, QStringLiteral("createdAt"));
    return a;
}

bool operator==(const IMAPAccount& a, const IMAPAccount& b)
{
    return a.id == b.id && a.email == b.email && a.provider == b.provider &&
           a.imapHost == b.imapHost && a.imapPort == b.imapPort && a.security == b.security &&
           a.username == b.username && a.displayName == b.displayName &&
           a.isEnabled == b.isEnabled && a.status == b.status &&
           a.statusMessage == b.statusMessage && a.lastSyncAt == b.lastSyncAt &&
           a.createdAt == b.createdAt;
}

} // namespace ovra
