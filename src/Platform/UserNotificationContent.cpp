#include "UserNotificationContent.h"

#include "Json.h"

namespace ovra {

QJsonObject UserNotificationContent::toJson() const
{
    return {{"title", title},
            {"subtitle", subtitle},
            {"body", body},
            {"sound", sound},
            {"categoryIdentifier", categoryIdentifier},
            {"userInfo", QJsonObject::fromVariantMap(userInfo)}};
}

UserNotificationContent UserNotificationContent::fromJson(const QJsonObject& o)
{
    UserNotificationContent c;
    c.title = json::requireString(o, "title");
    c.subtitle = json::optionalString(o, "subtitle").value_or(QString());
    c.body = json::requireString(o, "body");
    c.sound = json::optionalBool(o, "sound").value_or(true);
    c.categoryIdentifier = json::optionalString(o, "categoryIdentifier").value_or(QString());
    if (o.contains("userInfo"))
        c.userInfo = json::requireObject(o, "userInfo").toVariantMap();
    return c;
}

} // namespace ovra
