#include "NotionAPIError.h"

namespace ovra {
namespace {

ErrorKind kindOf(NotionAPIError::Case c)
{
    switch (c) {
    case NotionAPIError::Case::unauthorized:
    case NotionAPIError::Case::forbidden:
        return ErrorKind::Auth;
    case NotionAPIError::Case::invalidURL:
    case NotionAPIError::Case::noStatusProperty:
    case NotionAPIError::Case::unsupportedPropertyType:
        return ErrorKind::Invalid;
    default:
        return ErrorKind::Network;
    }
}

} // namespace

NotionAPIError::NotionAPIError(Case c, const QString& text) : Error(kindOf(c), text), m_case(c) {}

NotionAPIError NotionAPIError::of(Case c)
{
    switch (c) {
    case Case::invalidURL:
        return NotionAPIError(c, QStringLiteral("Invalid URL"));
    case Case::invalidResponse:
        return NotionAPIError(c, QStringLiteral("Invalid response"));
    case Case::unauthorized:
        return NotionAPIError(c, QStringLiteral("Unauthorized - token may be expired"));
    case Case::forbidden:
        return NotionAPIError(c, QStringLiteral("Access forbidden"));
    case Case::notFound:
        return NotionAPIError(c, QStringLiteral("Resource not found"));
    case Case::rateLimited:
        return NotionAPIError(c, QStringLiteral("Rate limited"));
    case Case::serverError:
        return serverError(0);
    case Case::noStatusProperty:
        return NotionAPIError(c, QStringLiteral("No status property found on page"));
    case Case::unsupportedPropertyType:
        return unsupportedPropertyType(QString());
    }
    Q_UNREACHABLE();
}

NotionAPIError NotionAPIError::serverError(int status)
{
    return NotionAPIError(Case::serverError, QStringLiteral("Server error: %1").arg(status));
}

NotionAPIError NotionAPIError::unsupportedPropertyType(const QString& type)
{
    return NotionAPIError(Case::unsupportedPropertyType,
                          QStringLiteral("Unsupported property type: ") + type);
}

NotionAPIError NotionAPIError::fromStatus(int status)
{
    switch (status) {
    case 401:
        return of(Case::unauthorized);
    case 403:
        return of(Case::forbidden);
    case 404:
        return of(Case::notFound);
    case 429:
        return of(Case::rateLimited);
    default:
        return serverError(status);
    }
}

} // namespace ovra
