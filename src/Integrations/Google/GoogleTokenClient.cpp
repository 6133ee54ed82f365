#include "GoogleTokenClient.h"

#include "Clock.h"
#include "GoogleAuthConfig.h"
#include "HttpClient.h"
#include "OAuthError.h"

namespace ovra {
namespace {

constexpr std::chrono::seconds kRequestTimeout{60};

QString bodyText(const QByteArray& body)
{
    // An answer that is not UTF-8 is reported without its bytes.
    const QString text = QString::fromUtf8(body);
    return text.toUtf8() == body ? text : QStringLiteral("Unknown error");
}

OAuthError transportError(const HttpResult& result)
{
    const TransportError error = *result.error;
    const ErrorKind kind = error == TransportError::Cancelled ? ErrorKind::Cancelled
                           : error == TransportError::Timeout ? ErrorKind::Timeout
                                                              : ErrorKind::Network;
    return OAuthError::networkError(HttpClient::errorName(error), kind);
}

bool isTransient(int status)
{
    return status == 429 || (status >= 500 && status <= 599);
}

} // namespace

GoogleTokenClient::GoogleTokenClient(HttpClient& http, const GoogleAuthConfig& config,
                                     const Clock& clock)
    : m_http(http), m_config(config), m_clock(clock)
{}

HttpRequest GoogleTokenClient::formRequest(const QUrl& url,
                                           QList<QPair<QString, QString>> fields) const
{
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.timeout = kRequestTimeout;
    request.body = HttpClient::formEncode(fields);
    return request;
}

QCoro::Task<OAuthTokens> GoogleTokenClient::refresh(QString refreshToken, CancelToken cancel) const
{
    QList<QPair<QString, QString>> fields{
        {QStringLiteral("client_id"), m_config.clientID()},
        {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")}};
    if (auto secret = m_config.clientSecret())
        fields.append({QStringLiteral("client_secret"), *secret});
    const HttpResult result =
        co_await m_http.send(formRequest(m_config.endpoints().token, fields), cancel);
    if (result.isTransportError())
        throw transportError(result);
    if (result.status != 200) {
        throw OAuthError::tokenRefreshFailed(bodyText(result.body), isTransient(result.status)
                                                                        ? ErrorKind::Network
                                                                        : ErrorKind::Auth);
    }
    co_return TokenResponse::fromJson(result.body, false).toTokens(m_clock.now(), refreshToken);
}

QCoro::Task<TokenResponse> GoogleTokenClient::exchangeCode(QString code, QString verifier,
                                                           QString redirectUri) const
{
    QList<QPair<QString, QString>> fields{
        {QStringLiteral("client_id"), m_config.clientID()},
        {QStringLiteral("code"), code},
        {QStringLiteral("code_verifier"), verifier},
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("redirect_uri"), redirectUri}};
    if (auto secret = m_config.clientSecret())
        fields.append({QStringLiteral("client_secret"), *secret});
    const HttpResult result = co_await m_http.send(formRequest(m_config.endpoints().token, fields));
    if (result.isTransportError())
        throw transportError(result);
    if (result.status != 200)
        throw OAuthError::tokenExchangeFailed(bodyText(result.body));
    co_return TokenResponse::fromJson(result.body, true);
}

QCoro::Task<> GoogleTokenClient::revoke(QString token) const
{
    const QList<QPair<QString, QString>> fields{{QStringLiteral("token"), token}};
    co_await m_http.send(formRequest(m_config.endpoints().revocation, fields));
}

} // namespace ovra
