#include "HttpClient.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>

namespace ovra {
namespace {

bool carriesBody(const QByteArray& method)
{
    return method == "POST" || method == "PUT" || method == "PATCH";
}

HttpResult failure(TransportError error, int networkError = 0)
{
    HttpResult result;
    result.error = error;
    result.networkError = networkError;
    return result;
}

TransportError classify(QNetworkReply::NetworkError error)
{
    switch (error) {
    // The transfer timeout aborts the reply; our own cancellation is checked before this.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return TransportError::Timeout;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        return TransportError::Offline;
    default:
        return TransportError::Other;
    }
}

QNetworkRequest buildRequest(const HttpRequest& request)
{
    QNetworkRequest out(request.url);
    for (const auto& [name, value] : request.headers)
        out.setRawHeader(name, value);
    out.setTransferTimeout(int(request.timeout.count()));
    out.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::NoLessSafeRedirectPolicy);
    return out;
}

} // namespace

QByteArray HttpResult::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpClient::HttpClient(QNetworkAccessManager* manager) : m_manager(manager) {}

QNetworkAccessManager* HttpClient::manager() const
{
    return m_manager;
}

QCoro::Task<HttpResult> HttpClient::send(HttpRequest request, CancelToken token) const
{
    if (token.isCancelled())
        co_return failure(TransportError::Cancelled);
    if (!m_manager)
        co_return failure(TransportError::Other);

    const QNetworkRequest networkRequest = buildRequest(request);
    // Without a body argument no Content-Length goes out; POST-like methods need one even if 0.
    QPointer<QNetworkReply> reply =
        request.body.isEmpty() && !carriesBody(request.method)
            ? m_manager->sendCustomRequest(networkRequest, request.method)
            : m_manager->sendCustomRequest(networkRequest, request.method, request.body);
    // The manager owns its replies, so one may vanish with it while we wait.
    const auto release = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });
    QNetworkReply* raw = reply.data();
    token.onCancel(raw, [raw] { raw->abort(); });

    co_await qCoro(raw).waitForFinished();

    if (token.isCancelled())
        co_return failure(TransportError::Cancelled);
    if (!reply)
        co_return failure(TransportError::Other);
    const QNetworkReply::NetworkError networkError = raw->error();
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An HTTP error status still carries an answer; an aborted transfer does not.
    if (!status.isValid() || classify(networkError) == TransportError::Timeout) {
        co_return failure(networkError == QNetworkReply::NoError ? TransportError::Other
                                                                 : classify(networkError),
                          int(networkError));
    }
    HttpResult result;
    result.status = status.toInt();
    result.headers = raw->rawHeaderPairs();
    result.body = raw->readAll();
    co_return result;
}

QByteArray HttpClient::formEncode(const QList<QPair<QString, QString>>& pairs)
{
    QByteArray out;
    for (const auto& [name, value] : pairs) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

QString HttpClient::pathSegment(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString HttpClient::errorName(TransportError error)
{
    switch (error) {
    case TransportError::Timeout:
        return QStringLiteral("timed out");
    case TransportError::Offline:
        return QStringLiteral("offline");
    case TransportError::Cancelled:
        return QStringLiteral("cancelled");
    case TransportError::Other:
        break;
    }
    return QStringLiteral("transport error");
}

Error HttpClient::transportFailure(TransportError error)
{
    switch (error) {
    case TransportError::Timeout:
        return Error(ErrorKind::Timeout, errorName(error));
    case TransportError::Cancelled:
        return Error(ErrorKind::Cancelled, errorName(error));
    default:
        return Error(ErrorKind::Network, errorName(error));
    }
}

} // namespace ovra
