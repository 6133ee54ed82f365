#pragma once

#include "OAuthCallbackResult.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QUrl>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace ovra {

class CallbackWait;

/// The loopback HTTP listener that receives the browser's OAuth redirect (RFC 8252 section
/// 7.3): it listens on 127.0.0.1 and ::1 only, answers one small HTML page per request and
/// hands each redirect with a code (or an error) to `wait`. While a sign-in waits, a redirect
/// with another state or none, error or not, is closed unanswered and the wait goes on:
/// anyone on this machine can send one.
class OAuthCallbackServer : public QObject
{
    Q_OBJECT
public:
    /// `wait` outlives this (make it the parent).
    explicit OAuthCallbackServer(CallbackWait& wait, QObject* parent = nullptr);
    ~OAuthCallbackServer() override;

    /// Listens on `preferredPort` when given, else on a port the system picks, on both
    /// loopback addresses (IPv6 where the machine has it); returns the port. Throws OAuthError
    /// serverStartFailed.
    quint16 start(std::optional<quint16> preferredPort = std::nullopt);
    quint16 port() const { return m_port; }

    /// Stops listening. Safe to call again.
    void stop();

    /// The request line's target ("GET /?code=1&state=2 HTTP/1.1") as a URL on this listener;
    /// none when the line is malformed or the target has no query.
    static std::optional<QUrl> requestTarget(const QByteArray& request);
    /// The "code" and "state" query items of a redirect; none without a code.
    static std::optional<OAuthCallbackResult> extractCodeAndState(const QUrl& redirect);
    /// The "error" query item of a redirect.
    static std::optional<QString> extractError(const QUrl& redirect);
    static QByteArray successResponse();
    /// The error text is HTML-escaped: it comes from the redirect, which anyone can forge.
    static QByteArray errorResponse(const QString& message);

private:
    void acceptConnections(QTcpServer* server);
    void readRequest(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& response);

    std::unique_ptr<QTcpServer> m_ipv4;
    std::unique_ptr<QTcpServer> m_ipv6;
    quint16 m_port = 0;
    CallbackWait& m_wait;
    QHash<QTcpSocket*, QByteArray> m_requests;
};

} // namespace ovra
