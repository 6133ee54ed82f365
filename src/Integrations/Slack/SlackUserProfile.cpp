#include "SlackUserProfile.h"

#include "Json.h"
#include "ServiceReply.h"

namespace ovra {

SlackUserProfile SlackUserProfile::fromJson(const QJsonObject& user)
{
    struct Profile
    {
        std::optional<QString> displayName;
        std::optional<QString> realName;
        std::optional<QString> email;
    };
    const auto profile = serviceReply::optionalRecord<Profile>(
        user, QStringLiteral("profile"), [](const QJsonObject& p) {
            return Profile{json::optionalString(p, QStringLiteral("display_name")),
                           json::optionalString(p, QStringLiteral("real_name")),
                           json::optionalString(p, QStringLiteral("email"))};
        });
    SlackUserProfile out;
    out.id = json::requireString(user, QStringLiteral("id"));
    const std::optional<QString> userName = json::optionalString(user, QStringLiteral("name"));
    if (profile && profile->displayName)
        out.name = *profile->displayName;
    else if (profile && profile->realName)
        out.name = *profile->realName;
    else
        out.name = userName.value_or(QStringLiteral("Unknown"));
    if (profile)
        out.email = profile->email;
    return out;
}

} // namespace ovra
