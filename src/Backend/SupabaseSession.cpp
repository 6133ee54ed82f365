#include "SupabaseSession.h"

#include "Json.h"

namespace ovra {

bool SupabaseSession::expiresWithin(const QDateTime& now, qint64 margin) const
{
    return !expiresAt.isValid() || now.secsTo(expiresAt) <= margin;
}

SupabaseSession SupabaseSession::fromJson(const QJsonObject& o, const QDateTime& now)
{
    SupabaseSession s;
    s.accessToken = json::requireString(o, QStringLiteral("access_token"));
    s.refreshToken = json::requireString(o, QStringLiteral("refresh_token"));
    if (auto type = json::optionalString(o, QStringLiteral("token_type")))
        s.tokenType = *type;
    if (auto at = json::optionalInt(o, QStringLiteral("expires_at")))
        s.expiresAt = QDateTime::fromSecsSinceEpoch(*at, Qt::UTC);
    else
        s.expiresAt = now.addSecs(json::requireInt(o, QStringLiteral("expires_in")));
    s.user = SupabaseUser::fromJson(json::requireObject(o, QStringLiteral("user")));
    return s;
}

QJsonObject SupabaseSession::toJson() const
{
    return QJsonObject{
        {QStringLiteral("access_token"), accessToken},
        {QStringLiteral("token_type"), tokenType},
        {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("expires_at"), expiresAt.toSecsSinceEpoch()},
        {QStringLiteral("user"), user.toJson()},
    };
}

} // namespace ovra
