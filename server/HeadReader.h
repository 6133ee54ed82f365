#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace ovra::server {

/// Reads one request head off a connection's byte stream, as the HTTP layer reads it: blank
/// space before the request line skipped, lines ending in CRLF or LF alone, the head ending at
/// its first blank line. Bytes may come in pieces of any size. The blank space counts against
/// the head's size: the HTTP layer keeps it with the request until the request is whole.
class HeadReader
{
public:
    static constexpr qsizetype kMaxBytes = 64 * 1024;

    /// Takes bytes from the front of `data`, none past the end of the head; returns how many.
    qsizetype take(QByteArrayView data);
    /// Whether a byte of the head has come; blank space before it is none.
    bool begun() const { return !m_text.isEmpty(); }
    /// Whether the blank line that ends the head has come.
    bool whole() const { return m_whole; }
    /// Whether kMaxBytes came without the end of the head.
    bool tooLarge() const { return !m_whole && m_skipped + m_text.size() >= kMaxBytes; }
    /// From the request line to the blank line that ends the head, as far as it came.
    const QByteArray& text() const { return m_text; }
    /// Ready for the next request's head.
    void clear();

private:
    QByteArray m_text;
    /// Blank space skipped before the request line.
    qsizetype m_skipped = 0;
    bool m_whole = false;
};

} // namespace ovra::server
