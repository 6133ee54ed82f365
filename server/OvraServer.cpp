#include "OvraServer.h"

#include "AiProxy.h"
#include "ApiResponse.h"
#include "AuthService.h"
#include "BodyPieces.h"
#include "ConnectionGuard.h"
#include "GuardedTcpServer.h"
#include "Log.h"
#include "MailOutbox.h"
#include "OAuthFunctions.h"
#include "PasswordResetPage.h"
#include "PausableSocket.h"
#include "PortFile.h"
#include "RealtimeHub.h"
#include "RestService.h"
#include "Sqlite.h"
#include "TableSchema.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTcpSocket>
#include <QWebSocket>
#include <openssl/crypto.h>

namespace ovra::server {

namespace {
constexpr int kSchemaVersion = 3;
const QString kFunctions = QStringLiteral("/functions/v1/");

QByteArray header(const QHttpServerRequest& request, const QByteArray& name)
{
    for (const auto& [key, value] : request.headers())
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

/// Every line of a header that may come more than once, in order.
QList<QByteArray> headerLines(const QHttpServerRequest& request, const QByteArray& name)
{
    QList<QByteArray> lines;
    for (const auto& [key, value] : request.headers())
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            lines.append(value);
    return lines;
}

QString bearer(const QHttpServerRequest& request)
{
    const QByteArray value = header(request, "Authorization");
    return value.startsWith("Bearer ") ? QString::fromLatin1(value.mid(7).trimmed()) : QString();
}

bool sameSecret(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    return !x.isEmpty() && x.size() == y.size() &&
           CRYPTO_memcmp(x.constData(), y.constData(), size_t(x.size())) == 0;
}

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    default:
        return "OTHER";
    }
}

/// The answer to a request whose handling threw; called in the handler. The log names what
/// failed but not its text, which may quote what the client sent.
ApiResponse failedAnswer(const QString& path)
{
    try {
        throw;
    } catch (const SqliteError& e) {
        log::error("Server", QStringLiteral("database error %1 on %2").arg(e.code).arg(path));
        return ApiResponse::restError(500, "XX000", "internal database error");
    } catch (const std::exception&) {
        log::error("Server", "unexpected error on " + path);
        return ApiResponse::restError(500, "XX000", "internal server error");
    }
}

/// An answer known at once, as the work answerLater() awaits.
QCoro::Task<ApiResponse> ready(ApiResponse response)
{
    co_return response;
}

void createSchema(SqliteDatabase& db)
{
    db.exec("PRAGMA foreign_keys = ON");
    const int version = db.userVersion();
    if (version >= kSchemaVersion)
        return;
    SqliteTransaction transaction(db);
    if (version < 1) {
        AuthService::createTables(db);
        for (const TableDef& table : TableSchema::tables())
            db.exec(table.createSql());
    }
    if (version < 2) {
        AuthService::upgradeTables(db);
        AiProxy::createTables(db);
    }
    if (version < 3) {
        for (const TableDef& table : TableSchema::tables())
            for (const QString& trigger : table.triggers)
                db.exec(trigger);
    }
    db.setUserVersion(kSchemaVersion);
    transaction.commit();
}
} // namespace

bool upgradesToWebSocket(const QHttpServerRequest& request)
{
    if (header(request, "Upgrade").compare("websocket", Qt::CaseInsensitive) != 0)
        return false;
    for (const auto& [key, value] : request.headers())
        if (key.compare("Connection", Qt::CaseInsensitive) == 0 &&
            value.toLower().contains("upgrade"))
            return true;
    return false;
}

OvraServer::OvraServer(ServerOptions options, Clock& clock, QObject* parent)
    : QAbstractHttpServer(parent), m_options(std::move(options)), m_clock(clock),
      m_outbox(std::make_unique<MailOutbox>(m_options.mailDir)),
      m_db(std::make_unique<SqliteDatabase>(m_options.databasePath)),
      m_network(std::make_unique<QNetworkAccessManager>()), m_proxy(m_options.trustedProxy)
{
    createSchema(*m_db);
    m_auth = std::make_unique<AuthService>(*m_db, m_clock, m_options, *m_outbox);
    m_rest = std::make_unique<RestService>(
        *m_db, m_clock, std::min(m_options.maxWriteBytes, m_options.peerBacklog.ceiling / 2));
    m_realtime = std::make_unique<RealtimeHub>(
        *m_auth, m_clock,
        RealtimeHub::Deadlines{std::chrono::seconds(m_options.realtimeSilenceSeconds),
                               std::chrono::seconds(m_options.realtimeJoinSeconds)},
        m_options.peerBacklog, m_options.realtimeMaxMessageBytes,
        MessageRate::Limits{m_options.realtimeMessageBurst, m_options.realtimeMessagesPerSecond});
    m_ai = std::make_unique<AiProxy>(*m_network, *m_db, m_clock, m_options);
    m_oauth = std::make_unique<OAuthFunctions>(m_options, *m_rest, *m_network, m_clock);
    m_resetPage = std::make_unique<PasswordResetPage>(*m_auth, m_options, m_clock);
    connect(m_rest.get(), &RestService::rowChanged, m_realtime.get(), &RealtimeHub::publish);
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this,
            &OvraServer::acceptWebSockets);
}

OvraServer::~OvraServer() = default;

quint16 OvraServer::start()
{
    const ConnectionLimits limits{
        m_options.maxBodyBytes,
        m_options.idleTimeoutSeconds * 1000,
        m_options.headDeadlineSeconds * 1000,
        m_options.bodyDeadlineSeconds * 1000,
        m_options.bodyBytesPerSecond,
        m_proxy,
        m_options.peerBacklog,
        [hub = m_realtime.get()](const QString& client) { return hub->takeUpgrade(client); }};
    auto* tcp = new GuardedTcpServer(limits, m_options.maxConnectionsPerAddress, this);
    const quint16 kept = m_options.portFile.isEmpty() ? 0 : PortFile::read(m_options.portFile);
    // A kept port another program took since gives way to a free one.
    if (!tcp->listen(m_options.address, kept ? kept : m_options.port) &&
        !(kept && tcp->listen(m_options.address, 0))) {
        delete tcp;
        return 0;
    }
    if (!m_options.portFile.isEmpty() && tcp->serverPort() != kept &&
        !PortFile::write(m_options.portFile, tcp->serverPort()))
        log::warning("Server", "cannot keep the port in " + m_options.portFile);
    bind(tcp);
    m_tcp = tcp;
    const quint16 port = tcp->serverPort();
    m_baseUrl.setScheme("http");
    m_baseUrl.setHost(m_options.address.toString());
    m_baseUrl.setPort(port);
    const QUrl publicUrl = m_options.publicUrl.isEmpty() ? m_baseUrl : m_options.publicUrl;
    m_auth->setPublicUrl(publicUrl);
    m_oauth->setPublicUrl(publicUrl);
    return port;
}

QString OvraServer::anonKey() const
{
    return m_auth->anonKey();
}

std::optional<ApiResponse> OvraServer::apiKeyProblem(const QHttpServerRequest& request) const
{
    // As at the hosted gateway: the key travels as a header or a query item, never in its
    // place a user's token.
    QString given = QString::fromLatin1(header(request, "apikey"));
    if (given.isEmpty())
        given = request.query().queryItemValue("apikey", QUrl::FullyDecoded);
    if (given.isEmpty())
        return ApiResponse::json(
            401, QJsonObject{{"message", "No API key found in request"},
                             {"hint", "No `apikey` request header or url param was found."}});
    if (!sameSecret(given, anonKey()))
        return ApiResponse::json(401, QJsonObject{{"message", "Invalid API key"}});
    return std::nullopt;
}

QHostAddress OvraServer::clientAddress(const QHttpServerRequest& request) const
{
    return m_proxy.client(request.remoteAddress(), headerLines(request, "X-Forwarded-For"));
}

std::optional<Caller> OvraServer::functionCaller(const QHttpServerRequest& request) const
{
    // The app sends the anon key as bearer and the user's token aside; other clients send the
    // user's token as bearer.
    const QString aside = QString::fromLatin1(header(request, "x-user-token"));
    return m_auth->callerFromToken(aside.isEmpty() ? bearer(request) : aside);
}

std::optional<QCoro::Task<ApiResponse>> OvraServer::oauthAnswer(const QHttpServerRequest& request,
                                                                const QString& path)
{
    const bool post = request.method() == QHttpServerRequest::Method::Post;
    if (!path.startsWith(kFunctions) ||
        (request.method() != QHttpServerRequest::Method::Get && !post))
        return std::nullopt;
    const QString rest = path.mid(kFunctions.size());
    const OAuthProvider* provider = m_oauth->provider(rest.section('/', 0, 0));
    if (!provider)
        return std::nullopt;
    // Browsers open the authorize and callback routes, and Slack's token route is asked with
    // the session key alone: each route checks what it needs itself.
    const QString token = bearer(request);
    OAuthFunctions::Request call{post ? QByteArray("POST") : QByteArray("GET"),
                                 rest.section('/', 1),
                                 request.query(),
                                 sameSecret(token, anonKey()) || m_auth->callerFromToken(token),
                                 functionCaller(request),
                                 header(request, "Cookie"),
                                 clientAddress(request)};
    return m_oauth->handle(*provider, std::move(call));
}

void OvraServer::acceptWebSockets()
{
    while (hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
        PausableSocket* beneath = m_tcp->handshakeDone(socket->peerAddress(), socket->peerPort());
        if (!beneath) {
            socket->abort();
            continue;
        }
        const QUrl url = socket->requestUrl();
        const QUrlQuery query(url);
        if (url.path() != "/realtime/v1/websocket" ||
            !sameSecret(query.queryItemValue("apikey", QUrl::FullyDecoded), anonKey())) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, "Invalid API key");
            continue;
        }
        const QString vsn = query.queryItemValue("vsn");
        if (!RealtimeHub::speaks(vsn)) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated,
                          "Unsupported protocol version: " + vsn.left(16));
            continue;
        }
        const ConnectionGuard* guard = ConnectionGuard::of(beneath);
        m_realtime->accept(std::move(socket), vsn, beneath,
                           guard ? guard->client() : beneath->peerAddress().toString());
    }
}

bool OvraServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // Claiming an upgrade without answering hands the socket to acceptWebSockets(). A handshake
    // the layer does not upgrade is answered as any request, not left waiting.
    if (upgradesToWebSocket(request))
        return true;
    Reply reply = replyTo(request, socket);
    const QString path = request.url().path();
    // Whatever fails while the request is routed or its token checked, or later while its answer
    // is worked out, is answered here: nothing leaves for the event loop, and those behind it on
    // the connection wait for its answer.
    std::optional<QCoro::Task<ApiResponse>> work;
    try {
        work.emplace(answer(request, path));
    } catch (const std::exception&) {
        work.emplace(ready(failedAnswer(path)));
    }
    answerLater(std::move(reply), std::move(*work), path);
    return true;
}

QCoro::Task<ApiResponse> OvraServer::answer(const QHttpServerRequest& request, const QString& path)
{
    if (path == kFunctions + "ai-proxy/chat" &&
        request.method() == QHttpServerRequest::Method::Post) {
        // Functions take the anon key or a user's token as bearer, like the hosted ones.
        const QString token = bearer(request);
        if (!sameSecret(token, anonKey()) && !m_auth->callerFromToken(token))
            return ready(ApiResponse::json(401, QJsonObject{{"message", "Invalid JWT"}}));
        const auto caller = functionCaller(request);
        if (!caller)
            return ready(ApiResponse::functionError(401, "Sign in to use the AI features."));
        return m_ai->forward(request.body(), caller->userId);
    }
    if (auto oauth = oauthAnswer(request, path))
        return std::move(*oauth);
    if (path == PasswordResetPage::kPath) {
        // A recovery mail's link, opened in a browser, which has no key to send.
        PasswordResetPage::Request visit{methodName(request.method()), request.query(),
                                         request.body(), header(request, "Cookie"),
                                         clientAddress(request)};
        return m_resetPage->handle(std::move(visit));
    }
    if (path.startsWith("/auth/v1/")) {
        // The link in a confirmation mail is opened in a browser, which has no key to send.
        const bool mailLink =
            path == "/auth/v1/verify" && request.method() == QHttpServerRequest::Method::Get;
        if (const auto problem = mailLink ? std::nullopt : apiKeyProblem(request))
            return ready(*problem);
        AuthService::Request auth{methodName(request.method()),
                                  path.mid(8),
                                  request.query(),
                                  request.body(),
                                  bearer(request),
                                  clientAddress(request)};
        return m_auth->handle(std::move(auth));
    }
    return ready(route(request, path));
}

OvraServer::Reply OvraServer::replyTo(const QHttpServerRequest& request, QTcpSocket* socket)
{
    ConnectionGuard* guard = ConnectionGuard::of(socket);
    return {makeResponder(request, socket), guard ? guard->takeTurn() : 0,
            request.method() != QHttpServerRequest::Method::Head};
}

void OvraServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    Reply reply = replyTo(request, socket);
    write(reply,
          ApiResponse::json(404, QJsonObject{{"message", "no Route matched with those values"}}));
}

ApiResponse OvraServer::route(const QHttpServerRequest& request, const QString& path)
{
    const bool known = path.startsWith("/rest/v1/") || path.startsWith(kFunctions);
    if (!known)
        return ApiResponse::json(404,
                                 QJsonObject{{"message", "no Route matched with those values"}});
    if (path.startsWith("/rest/v1/")) {
        if (const auto problem = apiKeyProblem(request))
            return *problem;
        return restRequest(request, path.mid(9));
    }
    const QString token = bearer(request);
    if (!sameSecret(token, anonKey()) && !m_auth->callerFromToken(token))
        return ApiResponse::json(401, QJsonObject{{"message", "Invalid JWT"}});
    const QString function = path.mid(kFunctions.size()).section('/', 0, 0);
    if (function == "ai-proxy")
        return ApiResponse::functionError(404, "Unknown AI proxy route.");
    return ApiResponse::plainError(
        501, QStringLiteral("The %1 function is not available on the local back end.")
                 .arg(function.left(64)));
}

ApiResponse OvraServer::restRequest(const QHttpServerRequest& request, const QString& table)
{
    const QString token = bearer(request);
    Caller caller;
    if (!token.isEmpty() && !sameSecret(token, anonKey())) {
        AuthService::Refusal why = AuthService::Refusal::None;
        const auto user = m_auth->callerFromToken(token, &why);
        if (!user)
            return why == AuthService::Refusal::Expired
                       ? ApiResponse::restError(401, "PGRST303", "JWT expired")
                       : ApiResponse::restError(401, "PGRST301", "JWT could not be verified");
        caller = *user;
    }
    return m_rest->handle(methodName(request.method()), table, request.query(),
                          header(request, "Prefer"), request.body(), caller,
                          header(request, "Accept").contains("application/vnd.pgrst.object+json"));
}

QCoro::Task<> OvraServer::answerLater(Reply reply, QCoro::Task<ApiResponse> work, QString path)
{
    const QPointer<QTcpSocket> socket = reply.responder.socket();
    ApiResponse response;
    try {
        response = co_await std::move(work);
    } catch (const std::exception&) {
        response = failedAnswer(path);
    }
    // The caller may have hung up while the answer was being worked out.
    if (socket)
        write(reply, std::move(response));
}

void OvraServer::write(Reply& reply, ApiResponse response)
{
    // Every answer is written here, in its request's turn: the guard holds it until those
    // before it are written, and closes the connection after one whose request did not keep it.
    ConnectionGuard* guard = ConnectionGuard::of(reply.responder.socket());
    auto held = std::make_shared<Reply>(std::move(reply));
    auto answer = std::make_shared<ApiResponse>(std::move(response));
    if (!guard) {
        ConnectionGuard::Framing framing;
        while (writePart(*held, *answer, framing)) {
        }
        return;
    }
    // A HEAD answer holds back its headers alone.
    const qint64 bytes = held->withBody ? answer->body.size() : 0;
    guard->answer(held->turn, bytes, [held, answer](ConnectionGuard::Framing& framing) {
        return writePart(*held, *answer, framing);
    });
}

std::optional<qint64> OvraServer::writePart(Reply& reply, ApiResponse& response,
                                            ConnectionGuard::Framing& framing)
{
    QHttpServerResponder& responder = reply.responder;
    if (!std::exchange(reply.begun, true)) {
        // A body whose length is not known ahead ends with the connection for a client that
        // takes no chunks.
        if (response.rest && !framing.chunked)
            framing.keepAlive = false;
        writeHead(responder, response, framing);
        // A HEAD answer carries the headers of the GET alone (RFC 9110, 9.3.2); a body would be
        // read as the start of the next answer on the connection.
        if (!reply.withBody || !response.rest) {
            responder.writeBody(reply.withBody ? response.body : QByteArray());
            return std::nullopt;
        }
        writeBodyPiece(responder, std::exchange(response.body, {}), framing.chunked);
        return response.rest->holds();
    }
    QByteArray piece;
    try {
        piece = response.rest->next();
    } catch (const std::exception&) {
        // The status is sent already: the connection is reset short of the answer's end, so the
        // client cannot take it for whole, even one whose body ends with the connection.
        log::error("Server", QStringLiteral("an answer failed after it was begun"));
        framing.keepAlive = false;
        framing.cutShort = true;
        return std::nullopt;
    }
    // An empty chunk is the last (RFC 9112, 7.1).
    writeBodyPiece(responder, piece, framing.chunked);
    if (piece.isEmpty())
        return std::nullopt;
    return response.rest->holds();
}

void OvraServer::writeHead(QHttpServerResponder& responder, const ApiResponse& response,
                           const ConnectionGuard::Framing& framing)
{
    responder.writeStatusLine(QHttpServerResponder::StatusCode(response.status));
    if (!response.contentType.isEmpty())
        responder.writeHeader("Content-Type", response.contentType);
    for (const auto& [name, value] : response.headers)
        responder.writeHeader(name, value);
    if (!response.rest)
        responder.writeHeader("Content-Length", QByteArray::number(response.body.size()));
    else if (framing.chunked)
        responder.writeHeader("Transfer-Encoding", "chunked");
    // An HTTP/1.0 client keeps a connection only when the answer says so as well.
    responder.writeHeader("Connection", framing.keepAlive ? "keep-alive" : "close");
}

void OvraServer::writeBodyPiece(QHttpServerResponder& responder, const QByteArray& piece,
                                bool chunked)
{
    if (!chunked) {
        responder.writeBody(piece);
        return;
    }
    responder.writeBody(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
}

} // namespace ovra::server
