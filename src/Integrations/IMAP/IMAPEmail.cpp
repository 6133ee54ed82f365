#include "IMAPEmail.h"

#include "Json.h"

namespace ovra {

QString IMAPEmailAddress::formatted() const
{
    if (name && !name->isEmpty())
        return *name + QStringLiteral(" <") + email + QLatin1Char('>');
    return email;
}

QJsonObject IMAPEmailAddress::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("email"), email);
    json::putOptional(o, QStringLiteral("name"), name);
    return o;
}

IMAPEmailAddress IMAPEmailAddress::fromJson(const QJsonObject& o)
{
    return {json::requireString(o, QStringLiteral("email")),
            json::optionalString(o, QStringLiteral("name"))};
}

} // namespace ovra
