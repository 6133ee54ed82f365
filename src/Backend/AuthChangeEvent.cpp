#include "AuthChangeEvent.h"

namespace ovra {

QString authChangeEventName(AuthChangeEvent event)
{
    switch (event) {
    case AuthChangeEvent::InitialSession:
        return QStringLiteral("initialSession");
    case AuthChangeEvent::SignedIn:
        return QStringLiteral("signedIn");
    case AuthChangeEvent::SignedOut:
        return QStringLiteral("signedOut");
    case AuthChangeEvent::TokenRefreshed:
        return QStringLiteral("tokenRefreshed");
    case AuthChangeEvent::UserUpdated:
        return QStringLiteral("userUpdated");
    }
    return {};
}

} // namespace ovra
