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
    const std::optional<QString> names[] = {profile ? profile->displayName : std::nullopt,
                                            profile ? profile->realName : std::nullopt,
                                            json::optionalString(user, QStringLiteral("real_name")),
                                            json::optionalString(user, QStringLiteral("name"))};
    out.name = QStringLiteral("Unknown");
    for (const std::optional<QString>& name : names) {
        if (name && !name->trimmed().isEmpty()) {
            out.name = *name;
            break;
        }
    }
    if (profile)
        out.email = profile->email;
    return out;
}

} // namespace ovra
