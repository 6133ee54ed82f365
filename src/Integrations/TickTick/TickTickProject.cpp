#include "TickTickProject.h"

#include "Json.h"

namespace ovra {

TickTickProject TickTickProject::fromJson(const QJsonObject& o)
{
    using namespace json;
    return {requireString(o, QStringLiteral("id")),
            requireString(o, QStringLiteral("name")),
            optionalString(o, QStringLiteral("color")),
            optionalInt(o, QStringLiteral("sortOrder")),
            optionalString(o, QStringLiteral("viewMode")),
            optionalString(o, QStringLiteral("permission")),
            optionalString(o, QStringLiteral("kind"))};
}

} // namespace ovra
