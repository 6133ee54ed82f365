#include "FrameScanner.h"

#include <QtEndian>
#include <algorithm>
#include <utility>

namespace ovra::server {

namespace {
constexpr quint8 kMasked = 0x80;
constexpr quint8 kLength = 0x7F;
/// Seven-bit lengths that say the length follows in two bytes, or in eight.
constexpr quint8 kLength16 = 126;
constexpr quint8 kLength64 = 127;
} // namespace

FrameScanner::FrameScanner(Judge judge) : m_judge(std::move(judge)) {}

qsizetype FrameScanner::headSize(QByteArrayView bytes)
{
    if (bytes.size() < 2)
        return 2;
    const quint8 second = quint8(bytes[1]);
    const quint8 length = second & kLength;
    const qsizetype extended = length == kLength16 ? 2 : length == kLength64 ? 8 : 0;
    return 2 + extended + ((second & kMasked) ? 4 : 0);
}

FrameScanner::Head FrameScanner::headOf(QByteArrayView bytes)
{
    const quint8 first = quint8(bytes[0]);
    const quint8 length = quint8(bytes[1]) & kLength;
    Head head{(first & 0x80) != 0, quint8(first & 0x0F), length};
    if (length == kLength16)
        head.length = qFromBigEndian<quint16>(bytes.data() + 2);
    else if (length == kLength64)
        head.length = qFromBigEndian<quint64>(bytes.data() + 2);
    return head;
}

qint64 FrameScanner::takePayload(qint64 bytes)
{
    const quint64 taken = std::min<quint64>(m_payloadLeft, quint64(std::max<qint64>(0, bytes)));
    m_payloadLeft -= taken;
    return qint64(taken);
}

qint64 FrameScanner::take(QByteArrayView data)
{
    qint64 letThrough = 0;
    while (!m_refused) {
        if (m_payloadLeft > 0) {
            if (data.isEmpty())
                break;
            const qint64 part = takePayload(data.size());
            letThrough += part;
            data = data.sliced(part);
            continue;
        }
        // The head's size shows in its second byte: take what is known to be head, then look.
        const qsizetype wanted = headSize(m_head) - m_head.size();
        if (wanted > 0) {
            if (data.isEmpty())
                break;
            const qsizetype part = std::min(wanted, data.size());
            m_head.append(data.first(part));
            data = data.sliced(part);
            continue;
        }
        const Head head = headOf(m_head);
        if (!m_judge(head)) {
            m_refused = true;
            break;
        }
        letThrough += m_head.size();
        m_head.clear();
        m_payloadLeft = head.length;
    }
    return letThrough;
}

} // namespace ovra::server
