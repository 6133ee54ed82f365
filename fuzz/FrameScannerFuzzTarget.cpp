#include "FuzzTarget.h"

#include "FrameScanner.h"

#include <QHash>
#include <QList>
#include <QRandomGenerator>
#include <algorithm>

namespace ovra::fuzz {
namespace {

using ovra::server::FrameScanner;

struct Scan
{
    QList<FrameScanner::Head> heads;
    /// Bytes of the stream let through to the WebSocket layer.
    qint64 letThrough = 0;
    bool refused = false;

    bool operator==(const Scan& other) const
    {
        const auto same = [](const FrameScanner::Head& a, const FrameScanner::Head& b) {
            return a.final == b.final && a.opcode == b.opcode && a.length == b.length;
        };
        return std::equal(heads.begin(), heads.end(), other.heads.begin(), other.heads.end(),
                          same) &&
               letThrough == other.letThrough && refused == other.refused;
    }
};

/// Scans `stream` as the realtime socket does, a read at a time: the payload of the frame let
/// through last is taken unlooked at, the rest scanned. Whole (`maxPiece` 0) or in pieces of 1 to
/// `maxPiece` bytes; the judge refuses the frame numbered `refuseAt`.
Scan scan(QByteArrayView stream, qsizetype refuseAt, int maxPiece, QRandomGenerator& random)
{
    Scan out;
    FrameScanner scanner([&](const FrameScanner::Head& head) {
        out.heads.append(head);
        return out.heads.size() != refuseAt;
    });
    qsizetype at = 0;
    while (at < stream.size() && !scanner.refused()) {
        const qsizetype piece =
            maxPiece == 0
                ? stream.size() - at
                : std::min(stream.size() - at, qsizetype(random.bounded(1, maxPiece + 1)));
        const QByteArrayView data = stream.sliced(at, piece);
        at += piece;
        const qint64 payload = scanner.takePayload(data.size());
        require(payload >= 0 && payload <= data.size(), "a payload within what came");
        out.letThrough += payload + scanner.take(data.sliced(payload));
    }
    out.refused = scanner.refused();
    require(out.letThrough <= stream.size(), "no more let through than came");
    return out;
}

} // namespace

// Input: a byte that picks the frame to refuse (0: none), then the bytes a client sends on a
// realtime socket. Scanned whole, byte by byte and in pieces of random sizes (seeded from the
// input), the heads judged and the bytes let through must agree.
void fuzzFrameScanner(QByteArrayView input)
{
    if (input.isEmpty())
        return;
    const qsizetype refuseAt = quint8(input[0]);
    const QByteArrayView stream = input.sliced(1);
    QRandomGenerator random(quint32(qHash(input)));
    const Scan whole = scan(stream, refuseAt, 0, random);
    require(!whole.refused || whole.heads.size() == refuseAt, "refused at the frame refused");
    require(scan(stream, refuseAt, 1, random) == whole, "bytes one by one scan as the whole");
    require(scan(stream, refuseAt, 16, random) == whole, "pieces scan as the whole");
}

} // namespace ovra::fuzz
