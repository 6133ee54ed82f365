#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace ovra::server {

/// What the connection guard reads of a request head, read as the HTTP layer reads it: where
/// the body ends, whether the connection leaves HTTP for a WebSocket, and the client address a
/// trusted proxy names. A head the two could read otherwise is refused.
struct RequestHead
{
    struct Refusal
    {
        QByteArray status;
        QString message;
    };

    std::optional<Refusal> refusal;
    qint64 bodyLength = 0;
    bool webSocket = false;
    /// The client keeps the connection for another request: by default from HTTP/1.1 on,
    /// unless it says "close"; before, only when it says "keep-alive" (RFC 9112, 9.3).
    bool keepAlive = true;
    /// The client takes an answer's body in chunks: from HTTP/1.1 on (RFC 9112, 7.1).
    bool chunked = true;
    /// The X-Forwarded-For lines, in order.
    QList<QByteArray> forwardedFor;

    /// `text` runs from the request line to the blank line that ends the head.
    static RequestHead read(const QByteArray& text, qint64 maxBodyBytes);
};

} // namespace ovra::server
