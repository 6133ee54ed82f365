#include "HeadReader.h"

#include <algorithm>

namespace ovra::server {

namespace {
/// Index just past the blank line that ends a head, looking from `from`; -1 before it came.
/// Lines may end in LF alone, as the HTTP layer reads them (RFC 9112, 2.2).
qsizetype headEnd(const QByteArray& head, qsizetype from)
{
    for (qsizetype i = head.indexOf('\n', from); i >= 0; i = head.indexOf('\n', i + 1)) {
        if (i + 1 < head.size() && head[i + 1] == '\n')
            return i + 2;
        if (i + 2 < head.size() && head[i + 1] == '\r' && head[i + 2] == '\n')
            return i + 3;
    }
    return -1;
}

bool blank(char c)
{
    return c == '\r' || c == '\n' || c == ' ' || c == '\t' || c == '\v';
}
} // namespace

qsizetype HeadReader::take(QByteArrayView data)
{
    if (m_whole || tooLarge())
        return 0;
    qsizetype skipped = 0;
    if (m_text.isEmpty()) {
        // Blank space before a request line is skipped, as the HTTP layer does (RFC 9112, 2.2).
        while (skipped < data.size() && m_skipped + skipped < kMaxBytes && blank(data[skipped]))
            ++skipped;
        m_skipped += skipped;
        data = data.sliced(skipped);
    }
    const qsizetype before = m_text.size();
    const qsizetype room = std::min(data.size(), kMaxBytes - m_skipped - before);
    m_text.append(data.first(room));
    // The blank line may have begun in the bytes before these.
    const qsizetype end = headEnd(m_text, std::max<qsizetype>(0, before - 2));
    if (end < 0)
        return skipped + room;
    m_text.truncate(end);
    m_whole = true;
    return skipped + end - before;
}

void HeadReader::clear()
{
    m_text.clear();
    m_skipped = 0;
    m_whole = false;
}

} // namespace ovra::server
