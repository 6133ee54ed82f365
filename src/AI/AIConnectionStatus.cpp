#include "AIConnectionStatus.h"

namespace ovra {

QString AIConnectionStatus::displayText() const
{
    switch (kind) {
    case Kind::connected:
        return QStringLiteral("Connected");
    case Kind::invalidKey:
        return QStringLiteral("Invalid API key");
    case Kind::rateLimited:
        return QStringLiteral("Rate limited - try again later");
    case Kind::notConfigured:
        return QStringLiteral("API key not configured");
    case Kind::networkError:
        return QStringLiteral("Network error: ") + message;
    }
    return {};
}

} // namespace ovra
