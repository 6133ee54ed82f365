#include "UserNotificationRequest.h"

#include "Json.h"

namespace ovra {

QJsonObject UserNotificationRequest::toJson() const
{
    return {
        {"identifier", identifier}, {"content", content.toJson()}, {"trigger", trigger.toJson()}};
}

UserNotificationRequest UserNotificationRequest::fromJson(const QJsonObject& o)
{
    UserNotificationRequest r;
    r.identifier = json::requireString(o, "identifier");
    r.content = UserNotificationContent::fromJson(json::requireObject(o, "content"));
    r.trigger = UserNotificationTrigger::fromJson(json::requireObject(o, "trigger"));
    return r;
}

} // namespace ovra
