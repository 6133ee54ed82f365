#pragma once

#include "CancelToken.h"
#include "Error.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace ovra {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

/// One HTTP request. Headers go out in the order given.
struct HttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    /// Longest time without any bytes moving before the request gives up.
    std::chrono::milliseconds timeout{30000};
};

/// Why no HTTP answer arrived.
enum class TransportError
{
    Timeout,
    /// Host not found, connection refused, network unreachable.
    Offline,
    Cancelled,
    Other,
};

/// An HTTP answer (any status) or the transport error that prevented one.
struct HttpResult
{
    std::optional<TransportError> error;
    /// QNetworkReply::NetworkError behind `error`, for logs (never the URL, which may hold keys).
    int networkError = 0;
    int status = 0;
    HttpHeaders headers;
    QByteArray body;

    bool isTransportError() const { return error.has_value(); }
    /// An answer with a 2xx status.
    bool isSuccess() const { return !error && status >= 200 && status < 300; }
    /// The first header named `name` (case-insensitive), empty when absent.
    QByteArray header(const QByteArray& name) const;
};

/// Sends requests through a QNetworkAccessManager with transfer timeouts and cancellation.
class HttpClient
{
public:
    explicit HttpClient(QNetworkAccessManager* manager);

    QNetworkAccessManager* manager() const;

    /// Sends `request`; cancelling `token` aborts it and yields TransportError::Cancelled.
    /// Redirects are followed unless they would downgrade https to http.
    QCoro::Task<HttpResult> send(HttpRequest request, CancelToken token = {}) const;

    /// "application/x-www-form-urlencoded" body: names and values escaped except for the
    /// unreserved characters (so "+", "&", "=" and " " arrive as themselves).
    static QByteArray formEncode(const QList<QPair<QString, QString>>& pairs);
    /// One URL path segment with everything but the unreserved characters escaped ("/" too).
    static QString pathSegment(const QString& text);
    /// Short English name of a transport error for log lines.
    static QString errorName(TransportError error);
    /// The error of ours that a transport failure becomes, for clients that throw.
    static Error transportFailure(TransportError error);

private:
    QPointer<QNetworkAccessManager> m_manager;
};

} // namespace ovra
