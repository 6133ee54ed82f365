#include "FuzzTarget.h"

#include "HeadReader.h"
#include "RequestHead.h"

#include <QHash>
#include <QList>
#include <QRandomGenerator>
#include <algorithm>

namespace ovra::fuzz {
namespace {

using namespace ovra::server;

constexpr qint64 kMaxBodyBytes = 1 << 20;
constexpr int kMaxRequests = 16;

/// Where each head of a connection's byte stream begins and what it holds, read as the
/// connection guard reads it: heads through HeadReader, bodies skipped by their length, up to a
/// refused head, an upgrade or a request that closes the connection.
struct Framing
{
    QList<qsizetype> starts;
    QList<QByteArray> heads;
    /// Bytes of the stream taken in all.
    qsizetype taken = 0;

    bool operator==(const Framing&) const = default;
};

/// Feeds `stream` to the reader whole (`maxPiece` 0), or in pieces of 1 to `maxPiece` bytes drawn
/// from `random`.
Framing frame(QByteArrayView stream, int maxPiece = 0, QRandomGenerator* random = nullptr)
{
    Framing out;
    HeadReader reader;
    qint64 bodyLeft = 0;
    qsizetype at = 0;
    while (at < stream.size()) {
        const qsizetype piece =
            maxPiece == 0
                ? stream.size() - at
                : std::min(stream.size() - at, qsizetype(random->bounded(1, maxPiece + 1)));
        QByteArrayView data = stream.sliced(at, piece);
        at += piece;
        while (!data.isEmpty()) {
            if (bodyLeft > 0) {
                const qint64 skipped = std::min<qint64>(bodyLeft, data.size());
                bodyLeft -= skipped;
                out.taken += skipped;
                data = data.sliced(skipped);
                continue;
            }
            const qsizetype before = reader.text().size();
            const qsizetype taken = reader.take(data);
            require(taken > 0 || reader.whole() || reader.tooLarge(), "a head takes its bytes");
            require(reader.text().size() <= HeadReader::kMaxBytes, "a head stays within 64 KiB");
            if (before == 0 && reader.begun())
                out.starts.append(out.taken + taken - (reader.text().size() - before));
            out.taken += taken;
            data = data.sliced(taken);
            if (reader.tooLarge())
                return out;
            if (!reader.whole())
                continue;
            out.heads.append(reader.text());
            const RequestHead head = RequestHead::read(reader.text(), kMaxBodyBytes);
            if (head.refusal || head.webSocket || !head.keepAlive ||
                out.heads.size() == kMaxRequests)
                return out;
            bodyLeft = head.bodyLength;
            reader.clear();
        }
    }
    return out;
}

struct Reading
{
    bool refused = false;
    qint64 bodyLength = 0;
    bool keepAlive = false;
    bool webSocket = false;
    QList<QByteArray> forwardedFor;

    bool operator==(const Reading&) const = default;
};

Reading readingOf(const QByteArray& text)
{
    const RequestHead head = RequestHead::read(text, kMaxBodyBytes);
    if (head.refusal) {
        const int status = head.refusal->status.left(3).toInt();
        require(status >= 400 && status < 500, "a refused head is the client's error");
        return {true};
    }
    require(head.bodyLength >= 0 && head.bodyLength <= kMaxBodyBytes, "a body within the limit");
    require(!head.webSocket || head.bodyLength == 0, "no body on an upgrade");
    return {false, head.bodyLength, head.keepAlive, head.webSocket, head.forwardedFor};
}

/// The head's lines, its line ends dropped; the blank line that ends it is none of them.
QList<QByteArray> linesOf(const QByteArray& head)
{
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QByteArray joined(const QList<QByteArray>& lines, const QByteArray& end)
{
    return lines.join(end) + end + end;
}

/// CRLF and LF alone end lines alike.
void checkLineEnds(const QByteArray& head, const Reading& reading)
{
    // A CR anywhere but before an LF is a byte of its line.
    if (head.count('\r') != head.count("\r\n"))
        return;
    const QList<QByteArray> lines = linesOf(head);
    require(readingOf(joined(lines, "\n")) == reading, "LF alone reads as CRLF");
    require(readingOf(joined(lines, "\r\n")) == reading, "CRLF reads as LF alone");
}

/// A request that says "close" does not keep the connection, whatever else it says.
void checkClose(const QByteArray& head)
{
    QList<QByteArray> lines = linesOf(head);
    if (lines.isEmpty())
        return;
    lines.insert(1, "Connection: close");
    const Reading closing = readingOf(joined(lines, "\r\n"));
    require(closing.refused || !closing.keepAlive, "close ends the connection");
}

/// A header line sent twice reads as once, but for an Upgrade, which is refused, and an
/// X-Forwarded-For, which counts twice; past the field limit the head is refused.
void checkRepeatedField(const QByteArray& head, const Reading& reading, quint32 pick)
{
    QList<QByteArray> lines = linesOf(head);
    if (reading.refused || lines.size() < 2)
        return;
    const qsizetype line = 1 + pick % (lines.size() - 1);
    const QByteArray name = lines[line].left(lines[line].indexOf(':')).toLower();
    lines.insert(line, lines[line]);
    const Reading twice = readingOf(joined(lines, "\r\n"));
    if (name == "upgrade") {
        require(twice.refused, "a repeated Upgrade is refused");
        return;
    }
    // The HTTP layer keeps no header of a head with more than 100 fields.
    if (twice.refused) {
        require(lines.size() - 1 > 100, "a repeated field is refused only past the field limit");
        return;
    }
    Reading expected = reading;
    if (name == "x-forwarded-for") {
        const auto forwarded = [](const QByteArray& l) {
            return l.toLower().startsWith("x-forwarded-for:");
        };
        expected.forwardedFor.insert(
            std::count_if(lines.begin() + 1, lines.begin() + line, forwarded),
            lines[line].mid(16).trimmed());
    }
    require(twice == expected, "a repeated field reads as once");
}

} // namespace

// Input: the bytes a client sends on one connection. They are framed into heads whole, byte by
// byte and in pieces of random sizes (seeded from the input, so a replay takes the same), which
// must agree; each head is read as sent, with its line ends swapped, with "close" added and with a
// line repeated.
void fuzzRequestHead(QByteArrayView input)
{
    QRandomGenerator random(quint32(qHash(input)));
    const Framing once = frame(input);
    require(frame(input, 1, &random) == once, "bytes one by one frame as the whole");
    require(frame(input, 16, &random) == once, "pieces frame as the whole");
    for (const QByteArray& head : once.heads) {
        const Reading reading = readingOf(head);
        checkLineEnds(head, reading);
        checkClose(head);
        checkRepeatedField(head, reading, random.generate());
    }
}

} // namespace ovra::fuzz
