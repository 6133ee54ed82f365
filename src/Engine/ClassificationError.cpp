#include "ClassificationError.h"

namespace ovra {

QString ClassificationError::description() const
{
    switch (kind) {
    case Kind::apiError:
        return QStringLiteral("API error: %1").arg(status);
    case Kind::invalidAPIKey:
        return QStringLiteral("Invalid API key");
    case Kind::rateLimited:
        return QStringLiteral("Rate limited");
    case Kind::invalidResponse:
        break;
    case Kind::parsingFailed:
        return QStringLiteral("Failed to parse response");
    }
    return QStringLiteral("Invalid response");
}

} // namespace ovra
