#include "APIError.h"

#include "HttpClient.h"

namespace ovra {
namespace {

bool isTransient(int status)
{
    return status == 429 || (status >= 500 && status <= 599);
}

} // namespace

APIError::APIError(Case c, ErrorKind kind, QString text, int status, std::optional<int> retryAfter)
    : Error(kind, text), m_case(c), m_text(std::move(text)), m_status(status),
      m_retryAfter(retryAfter)
{}

APIError APIError::httpError(int status)
{
    return {Case::httpError, isTransient(status) ? ErrorKind::Network : ErrorKind::Internal,
            QStringLiteral("HTTP error: %1").arg(status), status};
}

APIError APIError::serverError(int status)
{
    return {Case::serverError, ErrorKind::Network, QStringLiteral("Server error: %1").arg(status),
            status};
}

APIError APIError::rateLimited(std::optional<int> retryAfter)
{
    QString text = QStringLiteral("Rate limited");
    if (retryAfter)
        text += QStringLiteral(", retry after %1s").arg(*retryAfter);
    return {Case::rateLimited, ErrorKind::Network, text, 0, retryAfter};
}

APIError APIError::networkError(const QString& description)
{
    return {Case::networkError, ErrorKind::Network,
            QStringLiteral("Network error: ") + description};
}

APIError APIError::decodingError(const QString& description)
{
    return {Case::decodingError, ErrorKind::Decode,
            QStringLiteral("Failed to decode response: ") + description};
}

APIError APIError::invalidResponse()
{
    return {Case::invalidResponse, ErrorKind::Network,
            QStringLiteral("Invalid response from server")};
}

APIError APIError::unauthorized()
{
    return {Case::unauthorized, ErrorKind::Auth,
            QStringLiteral("Unauthorized - please reconnect your Google account")};
}

void APIError::requireOk(const HttpResult& result, const QString& api)
{
    if (result.error == TransportError::Cancelled)
        throw Error(ErrorKind::Cancelled, api + QStringLiteral(" request cancelled"));
    if (result.error)
        throw networkError(HttpClient::errorName(*result.error));
    if (result.status == 401)
        throw unauthorized();
    if (result.status != 200)
        throw httpError(result.status);
}

} // namespace ovra
