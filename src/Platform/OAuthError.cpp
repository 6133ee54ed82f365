#include "OAuthError.h"

namespace ovra {
namespace {

QString fixedText(OAuthError::Case c)
{
    using C = OAuthError::Case;
    switch (c) {
    case C::invalidResponse:
        return QStringLiteral("Invalid response from server");
    case C::invalidIdToken:
        return QStringLiteral("Invalid ID token received");
    case C::idTokenExpired:
        return QStringLiteral("ID token has expired");
    case C::noRefreshToken:
        return QStringLiteral("No refresh token available");
    case C::notAuthenticated:
        return QStringLiteral("Not authenticated");
    case C::serverStartFailed:
        return QStringLiteral("Failed to start local callback server");
    case C::userCancelled:
        return QStringLiteral("User cancelled authentication");
    case C::stateMismatch:
        return QStringLiteral("OAuth state mismatch - possible CSRF attack");
    case C::nonceMismatch:
        return QStringLiteral("OAuth nonce mismatch - possible replay attack");
    case C::invalidAudience:
        return QStringLiteral("ID token audience mismatch");
    case C::invalidIssuer:
        return QStringLiteral("ID token issuer mismatch");
    case C::timeout:
        return QStringLiteral("Authentication timed out");
    case C::invalidConfiguration:
        return QStringLiteral("OAuth not configured properly");
    default:
        return {};
    }
}

ErrorKind kindOf(OAuthError::Case c)
{
    using C = OAuthError::Case;
    switch (c) {
    case C::networkError:
    case C::rateLimited:
    case C::invalidResponse:
        return ErrorKind::Network;
    case C::timeout:
        return ErrorKind::Timeout;
    case C::userCancelled:
        return ErrorKind::Cancelled;
    case C::invalidConfiguration:
        return ErrorKind::Invalid;
    case C::serverStartFailed:
        return ErrorKind::Internal;
    default:
        return ErrorKind::Auth;
    }
}

} // namespace

OAuthError::OAuthError(Case c, ErrorKind kind, QString text)
    : Error(kind, text), m_case(c), m_text(std::move(text))
{}

OAuthError OAuthError::authorizationDenied(const QString& message)
{
    return {Case::authorizationDenied, ErrorKind::Auth,
            QStringLiteral("Authorization denied: ") + message};
}

OAuthError OAuthError::tokenExchangeFailed(const QString& message, ErrorKind kind)
{
    return {Case::tokenExchangeFailed, kind, QStringLiteral("Token exchange failed: ") + message};
}

OAuthError OAuthError::tokenRefreshFailed(const QString& message, ErrorKind kind)
{
    return {Case::tokenRefreshFailed, kind, QStringLiteral("Token refresh failed: ") + message};
}

OAuthError OAuthError::networkError(const QString& description, ErrorKind kind)
{
    return {Case::networkError, kind, QStringLiteral("Network error: ") + description};
}

OAuthError OAuthError::rateLimited(std::optional<int> retryAfter)
{
    QString text = QStringLiteral("Rate limited");
    if (retryAfter)
        text += QStringLiteral(", retry after %1s").arg(*retryAfter);
    return {Case::rateLimited, ErrorKind::Network, text};
}

OAuthError OAuthError::make(Case c)
{
    switch (c) {
    case Case::authorizationDenied:
        return authorizationDenied({});
    case Case::tokenExchangeFailed:
        return tokenExchangeFailed({});
    case Case::tokenRefreshFailed:
        return tokenRefreshFailed({});
    case Case::networkError:
        return networkError({});
    case Case::rateLimited:
        return rateLimited(std::nullopt);
    default:
        return {c, kindOf(c), fixedText(c)};
    }
}

} // namespace ovra
