#include "GoogleUserInfo.h"

#include "Json.h"

namespace ovra {

GoogleUserInfo GoogleUserInfo::fromJson(const QByteArray& bytes)
{
    const QJsonObject o = json::parseObject(bytes);
    return {json::requireString(o, QStringLiteral("id")),
            json::requireString(o, QStringLiteral("email")),
            json::optionalString(o, QStringLiteral("name")),
            json::optionalString(o, QStringLiteral("picture"))};
}

} // namespace ovra
