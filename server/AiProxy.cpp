#include "AiProxy.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace ovra::server {

namespace {
constexpr int kUpstreamTimeoutMs = 60000;
constexpr qsizetype kMaxBodyBytes = 1 << 20;
} // namespace

AiProxy::AiProxy(QNetworkAccessManager& network, QUrl endpoint, QString key)
    : m_network(network), m_endpoint(std::move(endpoint)), m_key(std::move(key))
{}

QCoro::Task<ApiResponse> AiProxy::forward(QByteArray body)
{
    if (!isConfigured())
        co_return ApiResponse::functionError(
            503, "The AI proxy is not configured on this server (no AI endpoint and key).");
    if (body.size() > kMaxBodyBytes || !QJsonDocument::fromJson(body).isObject())
        co_return ApiResponse::functionError(400, "The request body must be a JSON object.");

    QNetworkRequest request(m_endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setRawHeader("Authorization", "Bearer " + m_key.toUtf8());
    request.setTransferTimeout(kUpstreamTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        m_network.post(request, body), [](QNetworkReply* r) { r->deleteLater(); });
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        co_return ApiResponse::functionError(502, "The AI service could not be reached.");
    ApiResponse out;
    out.status = status.toInt();
    out.body = reply->readAll();
    out.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    if (out.contentType.isEmpty())
        out.contentType = "application/json";
    if (reply->hasRawHeader("Retry-After"))
        out.headers.append({"Retry-After", reply->rawHeader("Retry-After")});
    co_return out;
}

} // namespace ovra::server
