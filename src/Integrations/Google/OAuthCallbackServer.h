#pragma once

#include "Async.h"
#include "OAuthCallbackResult.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <variant>

class QTcpServer;
class QTcpSocket;

namespace ovra {

/// The loopback HTTP listener that receives the browser's OAuth redirect (RFC 8252 section
/// 7.3): it listens on 127.0.0.1 and ::1 only, answers one small HTML page per request and
/// hands the first code (or error) carrying the wait's state to the one pending wait.
class OAuthCallbackServer : public QObject
{
    Q_OBJECT
public:
    explicit OAuthCallbackServer(QObject* parent = nullptr);
    ~OAuthCallbackServer() override;

    /// Listens on `preferredPort` when given, else on a port the system picks, on both
    /// loopback addresses (IPv6 where the machine has it); returns the port. Throws OAuthError
    /// serverStartFailed.
    quint16 start(std::optional<quint16> preferredPort = std::nullopt);
    quint16 port() const { return m_port; }

    /// The next redirect with a code and `state`. Throws OAuthError: authorizationDenied with the
    /// redirect's error text, timeout when `timeout` passes or stop() is called first (the
    /// time-out also stops the server). A redirect with another state or none, error or not, is
    /// closed unanswered and the wait goes on: anyone on this machine can send one. One wait at
    /// a time.
    QCoro::Task<OAuthCallbackResult> waitForCallback(std::chrono::milliseconds timeout,
                                                     QString state);
    /// Stops listening and ends a pending wait with the time-out error. Safe to call again.
    void stop();

    /// The "code" and "state" query items of the request line's target; none without a code.
    static std::optional<OAuthCallbackResult> extractCodeAndState(const QByteArray& request);
    /// The "error" query item of the request line's target.
    static std::optional<QString> extractError(const QByteArray& request);
    /// The "state" query item of the request line's target.
    static std::optional<QString> extractState(const QByteArray& request);
    static QByteArray successResponse();
    /// The error text is HTML-escaped: it comes from the redirect, which anyone can forge.
    static QByteArray errorResponse(const QString& message);

private:
    using Outcome = std::variant<OAuthCallbackResult, std::exception_ptr>;

    void acceptConnections(QTcpServer* server);
    void readRequest(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& response);
    void endWait(Outcome outcome);

    std::unique_ptr<QTcpServer> m_ipv4;
    std::unique_ptr<QTcpServer> m_ipv6;
    quint16 m_port = 0;
    /// The pending wait's outcome; none while no wait is pending.
    std::optional<async::OneShot<Outcome>> m_wait;
    /// The state the pending wait accepts.
    QString m_state;
    QHash<QTcpSocket*, QByteArray> m_requests;
};

} // namespace ovra
