#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <functional>

namespace ovra::server {

/// Follows a client's WebSocket frames by their heads (RFC 6455, 5.2) as its bytes come, in
/// pieces of any size: each head is judged once it is whole, before any of its frame is read.
class FrameScanner
{
public:
    struct Head
    {
        /// The frame ends its message (FIN).
        bool final = false;
        quint8 opcode = 0;
        quint64 length = 0;
    };
    /// Whether the frame with `head` may be read; false ends the stream there.
    using Judge = std::function<bool(const Head& head)>;

    static constexpr quint8 kContinuation = 0x0;
    static constexpr quint8 kText = 0x1;
    static constexpr quint8 kBinary = 0x2;

    explicit FrameScanner(Judge judge);

    /// Follows `data`, the next bytes of the stream: returns how many bytes, of these and of a
    /// head begun earlier, belong to frames let through; none after a frame was refused.
    qint64 take(QByteArrayView data);
    /// Follows `bytes` of the payload of the frame let through last, at most payloadLeft();
    /// returns them.
    qint64 takePayload(qint64 bytes);
    quint64 payloadLeft() const { return m_payloadLeft; }
    bool refused() const { return m_refused; }

private:
    /// The size of the head that begins with `bytes`, as far as they tell.
    static qsizetype headSize(QByteArrayView bytes);
    static Head headOf(QByteArrayView bytes);

    Judge m_judge;
    /// A head not whole yet.
    QByteArray m_head;
    /// Of the frame let through last.
    quint64 m_payloadLeft = 0;
    bool m_refused = false;
};

} // namespace ovra::server
