#include "IMAPResponseFramer.h"

#include "IMAPParseError.h"

namespace ovra {

namespace {

// The literal announced at the end of the line [lineStart, lineEnd), where lineEnd points at
// the CR (or LF) that ends it: "{123}" or the non-synchronizing "{123+}".
std::optional<qsizetype> announcedLiteral(const QByteArray& buf, qsizetype lineStart,
                                          qsizetype lineEnd)
{
    qsizetype end = lineEnd;
    if (end <= lineStart || buf[end - 1] != '}')
        return std::nullopt;
    --end;
    if (end > lineStart && buf[end - 1] == '+')
        --end;
    qsizetype digitsStart = end;
    while (digitsStart > lineStart && buf[digitsStart - 1] >= '0' && buf[digitsStart - 1] <= '9')
        --digitsStart;
    if (digitsStart == end || digitsStart == lineStart || buf[digitsStart - 1] != '{')
        return std::nullopt;
    if (end - digitsStart > 12)
        return std::numeric_limits<qsizetype>::max();
    return QByteArrayView(buf.constData() + digitsStart, end - digitsStart).toLongLong();
}

} // namespace

IMAPResponseFramer::IMAPResponseFramer(qsizetype maxLiteral, qsizetype maxResponse)
    : m_maxLiteral(maxLiteral), m_maxResponse(maxResponse)
{}

void IMAPResponseFramer::append(const QByteArray& bytes)
{
    compact();
    m_buffer.append(bytes);
}

void IMAPResponseFramer::compact()
{
    // Drop consumed bytes once they dominate the buffer, so the copy stays amortised O(1).
    if (m_start > 0 && m_start >= m_buffer.size() / 2) {
        m_buffer.remove(0, m_start);
        m_scan -= m_start;
        m_lineStart -= m_start;
        m_start = 0;
    }
}

std::optional<QByteArray> IMAPResponseFramer::next()
{
    for (;;) {
        if (m_literalRemaining > 0) {
            const qsizetype available = m_buffer.size() - m_scan;
            if (available < m_literalRemaining) {
                m_literalRemaining -= available;
                m_scan = m_buffer.size();
                return std::nullopt;
            }
            m_scan += m_literalRemaining;
            m_literalRemaining = 0;
        }
        const qsizetype lf = m_buffer.indexOf('\n', m_scan);
        if (lf < 0) {
            m_scan = m_buffer.size();
            if (m_scan - m_start > m_maxResponse)
                throw IMAPParseError(QStringLiteral("response too large"), m_scan - m_start);
            return std::nullopt;
        }
        const qsizetype lineEnd = (lf > m_lineStart && m_buffer[lf - 1] == '\r') ? lf - 1 : lf;
        // A literal marker can only end the current line segment, which starts after the last
        // literal (or at the response start); literal bytes are never read as syntax.
        if (auto literal = announcedLiteral(m_buffer, m_lineStart, lineEnd)) {
            if (*literal > m_maxLiteral)
                throw IMAPParseError(QStringLiteral("literal too large"), lineEnd - m_start);
            m_scan = lf + 1;
            m_literalRemaining = *literal;
            m_lineStart = m_scan + m_literalRemaining;
            if (m_scan - m_start + m_literalRemaining > m_maxResponse)
                throw IMAPParseError(QStringLiteral("response too large"), m_scan - m_start);
            continue;
        }
        QByteArray response = m_buffer.mid(m_start, lf + 1 - m_start);
        m_start = lf + 1;
        m_scan = m_start;
        m_lineStart = m_start;
        return response;
    }
}

} // namespace ovra
