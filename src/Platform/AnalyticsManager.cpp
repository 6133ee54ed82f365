#include "AnalyticsManager.h"

#include "Async.h"
#include "Config.h"
#include "HttpClient.h"
#include "Log.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("Analytics");

// `["provider": "google"]`: the parameters as the tracking line shows them.
QString describe(const AnalyticsManager::Parameters& parameters)
{
    QStringList pairs;
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        pairs.append(QStringLiteral("\"%1\": \"%2\"").arg(it.key(), it.value()));
    return QLatin1Char('[') + pairs.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Delivery is best effort: a failure is logged and the event is dropped.
QCoro::Task<> post(HttpClient& http, HttpRequest request, QString event)
{
    const HttpResult result = co_await http.send(std::move(request));
    if (result.isTransportError())
        log::debug(kComponent, QStringLiteral("Could not send %1: %2")
                                   .arg(event, HttpClient::errorName(*result.error)));
    else if (!result.isSuccess())
        log::debug(kComponent,
                   QStringLiteral("Could not send %1: HTTP %2").arg(event).arg(result.status));
}

} // namespace

AnalyticsManager::AnalyticsManager(HttpClient& http, std::optional<QUrl> endpoint, QString appID,
                                   QObject* parent)
    : QObject(parent), m_http(http), m_endpoint(std::move(endpoint)), m_appID(std::move(appID))
{}

std::optional<QUrl> AnalyticsManager::configuredEndpoint()
{
    const std::optional<QString> text = Config::value(kEndpointKey);
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http")) {
        log::warning(kComponent,
                     kEndpointKey + QStringLiteral(" is not an http(s) URL; not sending"));
        return std::nullopt;
    }
    return url;
}

void AnalyticsManager::initialize()
{
    log::info(kComponent, QStringLiteral("Analytics client initialized with app ID: ") + m_appID);
    if (!m_endpoint)
        log::debug(kComponent, QStringLiteral("No endpoint configured; events stay in the log"));
    track(QStringLiteral("appLaunched"));
}

void AnalyticsManager::track(const QString& event)
{
    log::info(kComponent, QStringLiteral("Tracking: ") + event);
    send(event, {});
}

void AnalyticsManager::track(const QString& event, const Parameters& parameters)
{
    log::info(kComponent, QStringLiteral("Tracking: ") + event + QStringLiteral(" with params: ") +
                              describe(parameters));
    send(event, parameters);
}

void AnalyticsManager::send(const QString& event, const Parameters& parameters)
{
    if (!m_endpoint) {
        log::debug(kComponent, QStringLiteral("Not sent (no endpoint): ") + event);
        return;
    }
    QJsonObject params;
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        params.insert(it.key(), it.value());
    const QJsonObject body{
        {QStringLiteral("appID"), m_appID},
        {QStringLiteral("event"), event},
        {QStringLiteral("parameters"), params},
        {QStringLiteral("sentAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
    };
    HttpRequest request;
    request.method = "POST";
    request.url = *m_endpoint;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    async::spawn(this, post(m_http, std::move(request), event), QStringLiteral("analytics event"));
}

} // namespace ovra
