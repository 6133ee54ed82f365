#pragma once

#include "ApiResponse.h"
#include "Caller.h"
#include "ConnectionGuard.h"
#include "ServerOptions.h"
#include "TrustedProxy.h"

#include <QAbstractHttpServer>
#include <QCoro/QCoroTask>
#include <QHttpServerResponder>
#include <QUrl>
#include <memory>
#include <optional>

class QHttpServerRequest;
class QNetworkAccessManager;

namespace ovra {
class Clock;
class SqliteDatabase;
} // namespace ovra

namespace ovra::server {

class AiProxy;
class AuthService;
class GuardedTcpServer;
class MailOutbox;
class OAuthFunctions;
class PasswordResetPage;
class RealtimeHub;

/// Whether the HTTP layer upgrades this request: it looks for "upgrade" in every Connection
/// header, as the connection guard does, and for "websocket" in Upgrade.
bool upgradesToWebSocket(const QHttpServerRequest& request);
class RestService;
struct ApiResponse;
struct Caller;

/// ovra-server: the local back end. One HTTP port serves /auth/v1, /rest/v1, /functions/v1 and
/// the realtime WebSocket at /realtime/v1/websocket; every request presents the anon key.
class OvraServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    /// Opens (and if needed creates) the database; throws SqliteError when it cannot.
    explicit OvraServer(ServerOptions options, Clock& clock, QObject* parent = nullptr);
    ~OvraServer() override;

    /// Listens on the configured address and port; returns the port, 0 on failure.
    quint16 start();
    QUrl baseUrl() const { return m_baseUrl; }
    QString anonKey() const;
    const MailOutbox& outbox() const { return *m_outbox; }
    const RealtimeHub& realtime() const { return *m_realtime; }
    SqliteDatabase& database() { return *m_db; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    /// Where one request's answer goes: the responder, the request's turn among its
    /// connection's answers, and whether the answer carries its body (not for HEAD).
    struct Reply
    {
        QHttpServerResponder responder;
        qint64 turn = 0;
        bool withBody = true;
        /// The head is written.
        bool begun = false;
    };

    Reply replyTo(const QHttpServerRequest& request, QTcpSocket* socket);
    /// Starts the answer of a request; reads the request before it returns, never after. Throws
    /// when the answer fails before it is started (a token's session looked up, say).
    QCoro::Task<ApiResponse> answer(const QHttpServerRequest& request, const QString& path);
    /// The answer of a table or a function of no provider, worked out at once.
    ApiResponse route(const QHttpServerRequest& request, const QString& path);
    ApiResponse restRequest(const QHttpServerRequest& request, const QString& table);
    /// Writes the answer once `work` is done, unless the caller hung up; a 500 when it throws.
    QCoro::Task<> answerLater(Reply reply, QCoro::Task<ApiResponse> work, QString path);
    std::optional<ApiResponse> apiKeyProblem(const QHttpServerRequest& request) const;
    std::optional<Caller> functionCaller(const QHttpServerRequest& request) const;
    QHostAddress clientAddress(const QHttpServerRequest& request) const;
    /// Starts the answer of a provider's OAuth function; none when `path` names none.
    std::optional<QCoro::Task<ApiResponse>> oauthAnswer(const QHttpServerRequest& request,
                                                        const QString& path);
    void acceptWebSockets();
    /// Writes `response` in the request's turn.
    static void write(Reply& reply, ApiResponse response);
    /// Writes `response`, or the next piece of its body: returns what the rest of it holds,
    /// none once it is written whole.
    static std::optional<qint64> writePart(Reply& reply, ApiResponse& response,
                                           ConnectionGuard::Framing& framing);
    static void writeHead(QHttpServerResponder& responder, const ApiResponse& response,
                          const ConnectionGuard::Framing& framing);
    static void writeBodyPiece(QHttpServerResponder& responder, const QByteArray& piece,
                               bool chunked);

    ServerOptions m_options;
    Clock& m_clock;
    std::unique_ptr<MailOutbox> m_outbox;
    std::unique_ptr<SqliteDatabase> m_db;
    std::unique_ptr<AuthService> m_auth;
    std::unique_ptr<RestService> m_rest;
    std::unique_ptr<RealtimeHub> m_realtime;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<AiProxy> m_ai;
    std::unique_ptr<OAuthFunctions> m_oauth;
    std::unique_ptr<PasswordResetPage> m_resetPage;
    TrustedProxy m_proxy;
    /// Owned as a child once listening.
    GuardedTcpServer* m_tcp = nullptr;
    QUrl m_baseUrl;
};

} // namespace ovra::server
