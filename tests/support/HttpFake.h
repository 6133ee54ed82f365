#pragma once

#include <QByteArray>
#include <QHash>
#include <QHttpServer>
#include <QJsonDocument>
#include <QList>
#include <QObject>
#include <QPair>
#include <QQueue>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>
#include <functional>

namespace ovra::test {

using FakeHeaders = QList<QPair<QByteArray, QByteArray>>;

/// One scripted answer of the fake.
struct FakeAnswer
{
    int status = 200;
    QByteArray body;
    /// Content-Type defaults to application/json when none is given here.
    FakeHeaders headers;
    /// Time the fake holds the answer back (for timeout and cancellation tests).
    std::chrono::milliseconds delay{0};

    static FakeAnswer json(const QJsonDocument& document, int status = 200);
    static FakeAnswer text(const QByteArray& body, int status = 200);
};

/// A request as the fake received it.
struct RecordedRequest
{
    QByteArray method;
    /// The path as sent, percent-encoding kept ("/a%2Fb").
    QString path;
    /// Decoded query items.
    QUrlQuery query;
    /// In the order received.
    FakeHeaders headers;
    QByteArray body;

    /// The first header named `name` (case-insensitive), empty when absent.
    QByteArray header(const QByteArray& name) const;
    /// The body read as "application/x-www-form-urlencoded".
    QUrlQuery form() const;
};

/// An HTTP server on 127.0.0.1 (free port) that answers from a script and records every request.
/// For each method + path it answers from that route's queue first, then its standing answer or
/// handler, then the default answer (404 unless set). A path ending in "*" matches any path with
/// that prefix; exact paths win.
class HttpFake : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<FakeAnswer(const RecordedRequest&)>;

    HttpFake();

    /// "http://127.0.0.1:<port>", no trailing slash.
    QUrl baseUrl() const;
    /// baseUrl() with `path` appended.
    QUrl url(const QString& path) const;

    /// Answers the next request for the route with `answer`, once; queued answers go in order.
    void enqueue(const QByteArray& method, const QString& path, FakeAnswer answer);
    /// Answers every request for the route with `answer` once its queue is empty.
    void on(const QByteArray& method, const QString& path, FakeAnswer answer);
    /// Computes the answer for each request of the route once its queue is empty.
    void on(const QByteArray& method, const QString& path, Handler handler);
    /// Answers requests that match no route.
    void setDefaultAnswer(FakeAnswer answer);

    const QList<RecordedRequest>& requests() const { return m_requests; }
    /// The recorded requests of one route, in arrival order.
    QList<RecordedRequest> requests(const QByteArray& method, const QString& path) const;

private:
    struct Route
    {
        QQueue<FakeAnswer> queue;
        Handler handler;
    };

    void handle(const QHttpServerRequest& request, QHttpServerResponder&& responder);
    Route* findRoute(const QByteArray& method, const QString& path);
    FakeAnswer answerFor(const RecordedRequest& request);

    QHttpServer m_server;
    quint16 m_port = 0;
    QHash<QString, Route> m_routes;
    FakeAnswer m_default;
    QList<RecordedRequest> m_requests;
};

} // namespace ovra::test
