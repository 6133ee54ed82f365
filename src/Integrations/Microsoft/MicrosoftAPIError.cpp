#include "MicrosoftAPIError.h"

namespace ovra {

MicrosoftAPIError::MicrosoftAPIError(Case c, int status, const QString& text)
    : Error(c == Case::unauthorized || c == Case::forbidden ? ErrorKind::Auth : ErrorKind::Network,
            text),
      m_case(c), m_status(status)
{}

MicrosoftAPIError MicrosoftAPIError::of(Case c)
{
    switch (c) {
    case Case::serverError:
        return serverError(0);
    case Case::invalidURL:
        return MicrosoftAPIError(c, 0, QStringLiteral("Invalid URL"));
    case Case::invalidResponse:
        return MicrosoftAPIError(c, 0, QStringLiteral("Invalid response"));
    case Case::unauthorized:
        return MicrosoftAPIError(c, 0, QStringLiteral("Unauthorized - token may be expired"));
    case Case::forbidden:
        return MicrosoftAPIError(c, 0, QStringLiteral("Access forbidden"));
    case Case::notFound:
        return MicrosoftAPIError(c, 0, QStringLiteral("Resource not found"));
    case Case::rateLimited:
        return MicrosoftAPIError(c, 0, QStringLiteral("Rate limited"));
    }
    Q_UNREACHABLE();
}

MicrosoftAPIError MicrosoftAPIError::serverError(int status)
{
    return MicrosoftAPIError(Case::serverError, status,
                             QStringLiteral("Server error: %1").arg(status));
}

MicrosoftAPIError MicrosoftAPIError::fromStatus(int status)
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
