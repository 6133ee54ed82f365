#include "HttpFake.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>
#include <stdexcept>

namespace ovra::test {
namespace {

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Connect:
        return "CONNECT";
    case QHttpServerRequest::Method::Trace:
        return "TRACE";
    default:
        return "UNKNOWN";
    }
}

QString routeKey(const QByteArray& method, const QString& path)
{
    return QString::fromLatin1(method.toUpper()) + u' ' + path;
}

RecordedRequest record(const QHttpServerRequest& request)
{
    RecordedRequest out;
    out.method = methodName(request.method());
    out.path = request.url().path(QUrl::FullyEncoded);
    out.query = QUrlQuery(request.url());
    out.headers = request.headers();
    out.body = request.body();
    return out;
}

void write(QHttpServerResponder& responder, const FakeAnswer& answer)
{
    // The client may have given up (timeout, cancel) while the answer was held back.
    const QTcpSocket* socket = responder.socket();
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    responder.writeStatusLine(QHttpServerResponder::StatusCode(answer.status));
    bool hasType = false;
    for (const auto& [name, value] : answer.headers) {
        hasType = hasType || name.compare("Content-Type", Qt::CaseInsensitive) == 0;
        responder.writeHeader(name, value);
    }
    if (!hasType)
        responder.writeHeader("Content-Type", "application/json");
    responder.writeHeader("Content-Length", QByteArray::number(answer.body.size()));
    responder.writeBody(answer.body);
}

} // namespace

FakeAnswer FakeAnswer::json(const QJsonDocument& document, int status)
{
    return FakeAnswer{status, document.toJson(QJsonDocument::Compact), {}, {}};
}

FakeAnswer FakeAnswer::text(const QByteArray& body, int status)
{
    return FakeAnswer{status, body, {{"Content-Type", "text/plain; charset=utf-8"}}, {}};
}

QByteArray RecordedRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QUrlQuery RecordedRequest::form() const
{
    // QUrlQuery leaves "+" alone; form bodies use it for spaces.
    QByteArray text = body;
    text.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(text));
}

HttpFake::HttpFake() : m_default{404, R"({"error":"no route"})", {}, {}}
{
    m_server.setMissingHandler(
        [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            handle(request, std::move(responder));
        });
    m_port = m_server.listen(QHostAddress::LocalHost, 0);
    if (m_port == 0)
        throw std::runtime_error("HttpFake: cannot listen on 127.0.0.1");
}

QUrl HttpFake::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

QUrl HttpFake::url(const QString& path) const
{
    return QUrl(baseUrl().toString() + path);
}

void HttpFake::enqueue(const QByteArray& method, const QString& path, FakeAnswer answer)
{
    m_routes[routeKey(method, path)].queue.enqueue(std::move(answer));
}

void HttpFake::on(const QByteArray& method, const QString& path, FakeAnswer answer)
{
    on(method, path, [answer](const RecordedRequest&) { return answer; });
}

void HttpFake::on(const QByteArray& method, const QString& path, Handler handler)
{
    m_routes[routeKey(method, path)].handler = std::move(handler);
}

void HttpFake::setDefaultAnswer(FakeAnswer answer)
{
    m_default = std::move(answer);
}

QList<RecordedRequest> HttpFake::requests(const QByteArray& method, const QString& path) const
{
    QList<RecordedRequest> out;
    for (const RecordedRequest& request : m_requests) {
        if (request.method == method.toUpper() && request.path == path)
            out.append(request);
    }
    return out;
}

HttpFake::Route* HttpFake::findRoute(const QByteArray& method, const QString& path)
{
    if (auto it = m_routes.find(routeKey(method, path)); it != m_routes.end())
        return &it.value();
    // Longest matching prefix route wins.
    Route* best = nullptr;
    qsizetype bestLength = -1;
    const QString prefix = routeKey(method, {});
    for (auto it = m_routes.begin(); it != m_routes.end(); ++it) {
        const QString& key = it.key();
        if (!key.startsWith(prefix) || !key.endsWith(u'*'))
            continue;
        const QString stem = key.mid(prefix.size()).chopped(1);
        if (path.startsWith(stem) && stem.size() > bestLength) {
            best = &it.value();
            bestLength = stem.size();
        }
    }
    return best;
}

FakeAnswer HttpFake::answerFor(const RecordedRequest& request)
{
    Route* route = findRoute(request.method, request.path);
    if (!route)
        return m_default;
    if (!route->queue.isEmpty())
        return route->queue.dequeue();
    if (route->handler)
        return route->handler(request);
    return m_default;
}

void HttpFake::handle(const QHttpServerRequest& request, QHttpServerResponder&& responder)
{
    // A copy: a handler that waits lets later requests grow the record list under it.
    const RecordedRequest recorded = record(request);
    m_requests.append(recorded);
    const FakeAnswer answer = answerFor(recorded);
    if (answer.delay.count() <= 0) {
        write(responder, answer);
        return;
    }
    // The server deletes a socket once its client hangs up, and the responder would still point
    // at it.
    const QPointer<QTcpSocket> socket = responder.socket();
    auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
    QTimer::singleShot(answer.delay, this, [held, socket, answer] {
        if (socket)
            write(*held, answer);
    });
}

} // namespace ovra::test
