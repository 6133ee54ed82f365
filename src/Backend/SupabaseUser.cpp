#include "SupabaseUser.h"

#include "Json.h"

namespace ovra {

QString SupabaseUser::idString() const
{
    return json::uuidString(id);
}

SupabaseUser SupabaseUser::fromJson(const QJsonObject& o)
{
    SupabaseUser user;
    user.id = json::requireUuid(o, QStringLiteral("id"));
    user.email = json::optionalString(o, QStringLiteral("email"));
    user.raw = o;
    return user;
}

QJsonObject SupabaseUser::toJson() const
{
    QJsonObject o = raw;
    // The service writes lower-case ids; keep its form so the stored copy matches its answer.
    o.insert(QStringLiteral("id"), id.toString(QUuid::WithoutBraces));
    if (email)
        o.insert(QStringLiteral("email"), *email);
    return o;
}

} // namespace ovra
