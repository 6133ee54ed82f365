#pragma once

#include "CancelToken.h"
#include "OAuthTokens.h"
#include "TokenResponse.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace ovra {

class Clock;
class GoogleAuthConfig;
class HttpClient;
struct HttpRequest;

/// The requests of Google's token and revocation endpoints: form-encoded POSTs with a 60 s
/// time-out, the client id always and the client secret when one is configured.
class GoogleTokenClient
{
public:
    GoogleTokenClient(HttpClient& http, const GoogleAuthConfig& config, const Clock& clock);

    /// A new token set for `refreshToken`; stores nothing. Throws OAuthError: tokenRefreshFailed
    /// with the answer's text for any status but 200 (of kind Network for 429 and 5xx, which a
    /// later try may pass), networkError when no answer came; DecodeError for a 200 that does
    /// not decode.
    QCoro::Task<OAuthTokens> refresh(QString refreshToken, CancelToken cancel = {}) const;
    /// Trades an authorisation code for tokens and the id_token. Throws OAuthError
    /// (tokenExchangeFailed, networkError) or DecodeError.
    QCoro::Task<TokenResponse> exchangeCode(QString code, QString verifier,
                                            QString redirectUri) const;
    /// Asks Google to revoke `token`; the outcome is ignored.
    QCoro::Task<> revoke(QString token) const;

    const Clock& clock() const { return m_clock; }

private:
    HttpRequest formRequest(const QUrl& url, QList<QPair<QString, QString>> fields) const;

    HttpClient& m_http;
    const GoogleAuthConfig& m_config;
    const Clock& m_clock;
};

} // namespace ovra
