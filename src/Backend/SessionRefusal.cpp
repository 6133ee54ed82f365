#include "SessionRefusal.h"

#include "SupabaseError.h"

#include <QStringList>

namespace ovra {

bool refusesSession(const Error& error)
{
    // The auth service's own codes; "invalid_grant" is the older token endpoint's.
    static const QStringList kRefusals{
        QStringLiteral("refresh_token_not_found"), QStringLiteral("refresh_token_already_used"),
        QStringLiteral("session_expired"),         QStringLiteral("session_not_found"),
        QStringLiteral("user_not_found"),          QStringLiteral("user_banned"),
        QStringLiteral("invalid_grant"),
    };
    const auto* backend = dynamic_cast<const SupabaseError*>(&error);
    if (!backend || backend->kind() != SupabaseError::Kind::Api)
        return false;
    const int status = backend->status();
    return status >= 400 && status < 500 && kRefusals.contains(backend->code());
}

} // namespace ovra
