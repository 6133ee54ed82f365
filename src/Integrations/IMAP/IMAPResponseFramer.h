#pragma once

#include <QByteArray>
#include <optional>

namespace ovra {

/// Splits the byte stream from the server into complete responses: one line plus the exact
/// bytes of every `{n}` literal it announces (RFC 3501 section 4.3). Work is linear in the
/// bytes received: each byte is scanned once however the stream is split across reads.
class IMAPResponseFramer
{
public:
    static constexpr qsizetype kDefaultMaxLiteral = 16 * 1024 * 1024;
    static constexpr qsizetype kDefaultMaxResponse = 32 * 1024 * 1024;

    explicit IMAPResponseFramer(qsizetype maxLiteral = kDefaultMaxLiteral,
                                qsizetype maxResponse = kDefaultMaxResponse);

    void append(const QByteArray& bytes);
    /// The next complete response (with its line end), or nothing until more bytes arrive.
    /// Throws IMAPParseError when a literal or a response exceeds its cap.
    std::optional<QByteArray> next();
    /// Bytes received but not yet returned as a response.
    qsizetype pendingBytes() const { return m_buffer.size() - m_start; }

private:
    void compact();

    QByteArray m_buffer;
    qsizetype m_start = 0;            // first byte of the response being framed
    qsizetype m_scan = 0;             // where the search for the next line end resumes
    qsizetype m_lineStart = 0;        // start of the line segment after the last literal
    qsizetype m_literalRemaining = 0; // literal bytes still to skip before scanning again
    qsizetype m_maxLiteral;
    qsizetype m_maxResponse;
};

} // namespace ovra
