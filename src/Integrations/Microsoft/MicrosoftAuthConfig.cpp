#include "MicrosoftAuthConfig.h"

#include "Config.h"
#include "Log.h"

namespace ovra {

QUrl MicrosoftAuthConfig::defaultTokenEndpoint()
{
    return QUrl(QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/token"));
}

QString MicrosoftAuthConfig::clientID()
{
    if (const auto id = Config::value(QStringLiteral("MICROSOFT_CLIENT_ID")))
        return *id;
    log::warning(QStringLiteral("MicrosoftAuthConfig"),
                 QStringLiteral("WARNING: MICROSOFT_CLIENT_ID not found"));
    return {};
}

QStringList MicrosoftAuthConfig::scopes()
{
    return {QStringLiteral("openid"),         QStringLiteral("profile"),
            QStringLiteral("email"),          QStringLiteral("offline_access"),
            QStringLiteral("User.Read"),      QStringLiteral("Mail.Read"),
            QStringLiteral("Calendars.Read"), QStringLiteral("Chat.Read")};
}

} // namespace ovra
