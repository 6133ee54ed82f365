#pragma once

#include "Error.h"

#include <QString>
#include <optional>

namespace ovra {

/// The error of every OAuth flow, with its fixed English texts.
class OAuthError : public Error
{
public:
    enum class Case
    {
        authorizationDenied,
        tokenExchangeFailed,
        tokenRefreshFailed,
        networkError,
        rateLimited,
        invalidResponse,
        invalidIdToken,
        idTokenExpired,
        noRefreshToken,
        notAuthenticated,
        serverStartFailed,
        userCancelled,
        stateMismatch,
        nonceMismatch,
        invalidAudience,
        invalidIssuer,
        timeout,
        invalidConfiguration,
    };

    static OAuthError authorizationDenied(const QString& message);
    /// `kind` Invalid marks a back end that does not offer the service at all.
    static OAuthError tokenExchangeFailed(const QString& message, ErrorKind kind = ErrorKind::Auth);
    /// `kind` Network marks a refusal that a later try may not meet (a 5xx answer), so the
    /// account keeps its credentials.
    static OAuthError tokenRefreshFailed(const QString& message, ErrorKind kind = ErrorKind::Auth);
    /// `description` is the underlying error's own text; `kind` tells a time-out or a
    /// cancelled request from other transport failures.
    static OAuthError networkError(const QString& description, ErrorKind kind = ErrorKind::Network);
    static OAuthError rateLimited(std::optional<int> retryAfter);
    static OAuthError make(Case c);

    Case errorCase() const { return m_case; }
    /// The error's text, as shown to the user.
    QString errorDescription() const { return m_text; }
    /// True when retrying with the same credentials cannot help: the user has to sign in again.
    bool needsReauthorization() const { return errorKind() == ErrorKind::Auth; }

private:
    OAuthError(Case c, ErrorKind kind, QString text);

    Case m_case;
    QString m_text;
};

} // namespace ovra
