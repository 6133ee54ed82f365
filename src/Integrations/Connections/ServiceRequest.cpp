#include "ServiceRequest.h"

#include "Config.h"
#include "Log.h"
#include "ServiceAPIError.h"

namespace ovra::serviceRequest {

QUrl configuredBaseUrl(const QString& key, const QString& fallback)
{
    return QUrl(Config::value(key).value_or(fallback));
}

QUrl join(const QUrl& base, const QString& path)
{
    const QUrl url(base.toString(QUrl::StripTrailingSlash) + path, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        throw ServiceAPIError::of(ServiceAPIError::Case::invalidURL);
    return url;
}

QCoro::Task<HttpResult> send(HttpClient& http, QByteArray method, QUrl url, QString accessToken,
                             QByteArray jsonBody, CancelToken cancel, HttpHeaders headers)
{
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers = {{"Authorization", "Bearer " + accessToken.toUtf8()}};
    request.headers.append(std::move(headers));
    if (!jsonBody.isEmpty()) {
        request.headers.append(
            qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        request.body = std::move(jsonBody);
    }
    request.timeout = std::chrono::milliseconds(30000);
    HttpResult reply = co_await http.send(std::move(request), std::move(cancel));
    if (reply.isTransportError())
        throw HttpClient::transportFailure(*reply.error);
    co_return reply;
}

QByteArray successBody(const HttpResult& reply, const QString& component)
{
    if (reply.isSuccess())
        return reply.body;
    const ServiceAPIError error = ServiceAPIError::fromStatus(reply.status);
    if (error.errorCase() == ServiceAPIError::Case::serverError)
        log::error(component, QStringLiteral("Error %1").arg(reply.status));
    throw error;
}

} // namespace ovra::serviceRequest
