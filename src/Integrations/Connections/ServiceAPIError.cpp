#include "ServiceAPIError.h"

namespace ovra {
namespace {

ErrorKind kindOf(ServiceAPIError::Case c)
{
    switch (c) {
    case ServiceAPIError::Case::unauthorized:
    case ServiceAPIError::Case::forbidden:
        return ErrorKind::Auth;
    case ServiceAPIError::Case::invalidURL:
    case ServiceAPIError::Case::graphqlError:
    case ServiceAPIError::Case::noStatusProperty:
    case ServiceAPIError::Case::unsupportedPropertyType:
    case ServiceAPIError::Case::noDoneOption:
        return ErrorKind::Invalid;
    default:
        return ErrorKind::Network;
    }
}

} // namespace

ServiceAPIError::ServiceAPIError(Case c, const QString& text) : Error(kindOf(c), text), m_case(c) {}

ServiceAPIError ServiceAPIError::of(Case c)
{
    switch (c) {
    case Case::serverError:
        return serverError(0);
    case Case::graphqlError:
        return graphqlError(QString());
    case Case::invalidURL:
        return ServiceAPIError(c, QStringLiteral("Invalid URL"));
    case Case::invalidResponse:
        return ServiceAPIError(c, QStringLiteral("Invalid response"));
    case Case::unauthorized:
        return ServiceAPIError(c, QStringLiteral("Unauthorized - token may be expired"));
    case Case::forbidden:
        return ServiceAPIError(c, QStringLiteral("Access forbidden"));
    case Case::notFound:
        return ServiceAPIError(c, QStringLiteral("Resource not found"));
    case Case::rateLimited:
        return ServiceAPIError(c, QStringLiteral("Rate limited"));
    case Case::updateFailed:
        return updateFailed(QStringLiteral("task"));
    case Case::noStatusProperty:
        return ServiceAPIError(c, QStringLiteral("No status property found on page"));
    case Case::unsupportedPropertyType:
        return unsupportedPropertyType(QString());
    case Case::noDoneOption:
        return noDoneOption(QStringLiteral("No done option"));
    }
    Q_UNREACHABLE();
}

ServiceAPIError ServiceAPIError::serverError(int status)
{
    return ServiceAPIError(Case::serverError, QStringLiteral("Server error: %1").arg(status));
}

ServiceAPIError ServiceAPIError::graphqlError(const QString& message)
{
    return ServiceAPIError(Case::graphqlError, QStringLiteral("GraphQL error: ") + message);
}

ServiceAPIError ServiceAPIError::updateFailed(const QString& thing)
{
    return ServiceAPIError(Case::updateFailed, QStringLiteral("Failed to update ") + thing);
}

ServiceAPIError ServiceAPIError::unsupportedPropertyType(const QString& type)
{
    return ServiceAPIError(Case::unsupportedPropertyType,
                           QStringLiteral("Unsupported property type: ") + type);
}

ServiceAPIError ServiceAPIError::noDoneOption(const QString& text)
{
    return ServiceAPIError(Case::noDoneOption, text);
}

ServiceAPIError ServiceAPIError::within(const QString& context) const
{
    return ServiceAPIError(m_case, context + QStringLiteral(": ") + errorDescription());
}

ServiceAPIError ServiceAPIError::fromStatus(int status)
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
