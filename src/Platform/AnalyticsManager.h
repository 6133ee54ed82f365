#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

namespace ovra {

class HttpClient;

/// Usage events: each named event with its text parameters is written to the log and posted as
/// JSON to the configured endpoint; without an endpoint nothing is sent. GUI thread only.
class AnalyticsManager : public QObject
{
    Q_OBJECT
public:
    using Parameters = QMap<QString, QString>;

    /// This application's identifier at the analytics service.
    static inline const QString kAppID = QStringLiteral("5F0C8A7E-3B1D-4C52-9E6A-2D7B41C0A9F3");
    /// Config key of the endpoint that receives the events.
    static inline const QString kEndpointKey = QStringLiteral("OVRA_ANALYTICS_URL");

    /// Events go to `endpoint`; none keeps them in the debug log.
    AnalyticsManager(HttpClient& http, std::optional<QUrl> endpoint, QString appID = kAppID,
                     QObject* parent = nullptr);

    /// The endpoint set under kEndpointKey (environment, then secrets.json).
    static std::optional<QUrl> configuredEndpoint();

    /// Writes the start-up line and sends "appLaunched".
    void initialize();

    /// Writes the tracking line and sends `event`.
    void track(const QString& event);
    void track(const QString& event, const Parameters& parameters);

    /// Sends `event` through this manager (track() without the log line).
    void send(const QString& event, const Parameters& parameters);

private:
    HttpClient& m_http;
    std::optional<QUrl> m_endpoint;
    QString m_appID;
};

} // namespace ovra
