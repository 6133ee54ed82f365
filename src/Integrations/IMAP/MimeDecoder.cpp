#include "MimeDecoder.h"

#include "HtmlToText.h"
#include "IMAPBodyPart.h"

#include <QStringDecoder>
#include <algorithm>

namespace ovra::mime {

namespace {

constexpr int kMaxNesting = 8;
// Far more than a preview shows, even after its white space is joined.
constexpr qsizetype kMaxHtmlText = 4096;

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Bytes of a UTF-8 sequence that a cut left incomplete at the end.
qsizetype incompleteUtf8Tail(QByteArrayView b)
{
    qsizetype continuation = 0;
    for (qsizetype i = b.size() - 1; i >= 0 && continuation < 4; --i) {
        const auto c = static_cast<unsigned char>(b[i]);
        if ((c & 0xC0) == 0x80) {
            ++continuation;
            continue;
        }
        if ((c & 0xC0) != 0xC0)
            return 0;
        const qsizetype needed = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        return continuation + 1 < needed ? continuation + 1 : 0;
    }
    return 0;
}

// No byte with the high bit set; a branch-free loop the compiler can vectorise.
bool isAscii(QByteArrayView bytes)
{
    unsigned char any = 0;
    for (char c : bytes)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// Valid UTF-8 is read as such; anything else was most likely written in Latin-1.
QString utf8OrLatin1(QByteArrayView bytes, bool mayBeCut)
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    QByteArrayView text = bytes;
    if (mayBeCut)
        text.chop(incompleteUtf8Tail(text));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(text);
    if (!utf8.hasError())
        return decoded;
    return QString::fromLatin1(bytes);
}

QByteArray decodeQ(const QByteArray& payload, bool underscoreIsSpace)
{
    QByteArray out;
    out.reserve(payload.size());
    for (qsizetype i = 0; i < payload.size(); ++i) {
        const char c = payload[i];
        if (c == '_' && underscoreIsSpace) {
            out.append(' ');
        } else if (c == '=') {
            if (i + 1 < payload.size() && payload[i + 1] == '\n') {
                i += 1; // soft line break
            } else if (i + 2 < payload.size() && payload[i + 1] == '\r' && payload[i + 2] == '\n') {
                i += 2;
            } else if (i + 2 < payload.size() && hexValue(payload[i + 1]) >= 0 &&
                       hexValue(payload[i + 2]) >= 0) {
                out.append(char(hexValue(payload[i + 1]) * 16 + hexValue(payload[i + 2])));
                i += 2;
            } else if (i + 2 >= payload.size()) {
                break; // cut inside an escape
            } else {
                out.append(c);
            }
        } else {
            out.append(c);
        }
    }
    return out;
}

QByteArray decodeBase64(const QByteArray& bytes)
{
    QByteArray clean;
    clean.reserve(bytes.size());
    for (char c : bytes) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '+' || c == '/' || c == '=')
            clean.append(c);
    }
    clean.truncate(clean.size() - clean.size() % 4);
    return QByteArray::fromBase64(clean);
}

struct EncodedWord
{
    QByteArray charset;
    QByteArray bytes;
};

// One "=?charset?encoding?payload?=" found in a header (RFC 2047 section 2).
struct EncodedWordMatch
{
    qsizetype start = 0;
    qsizetype end = 0;
    QByteArrayView charset;
    char encoding = 0;
    QByteArrayView payload;
};

// Charset and payload hold neither "?" nor ASCII white space.
bool isWordByte(char c)
{
    return c != '?' && c != ' ' && (c < '\t' || c > '\r');
}

// White space as QChar::isSpace sees a Latin-1 byte.
bool isLatin1Space(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u == ' ' || (u >= '\t' && u <= '\r') || u == 0x85 || u == 0xA0;
}

bool isBlank(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), isLatin1Space);
}

// The first encoded word starting at or after `from`, scanned by hand: every fetched subject
// and name passes here, and a regex per header was the larger part of the decoding.
std::optional<EncodedWordMatch> findEncodedWord(QByteArrayView text, qsizetype from)
{
    for (qsizetype start = text.indexOf("=?", from); start >= 0;
         start = text.indexOf("=?", start + 1)) {
        qsizetype i = start + 2;
        while (i < text.size() && isWordByte(text[i]))
            ++i;
        const qsizetype charsetEnd = i;
        if (charsetEnd == start + 2 || i + 2 >= text.size() || text[i] != '?' ||
            !QByteArrayView("BbQq").contains(text[i + 1]) || text[i + 2] != '?')
            continue;
        const qsizetype payloadStart = i + 3;
        for (i = payloadStart; i < text.size() && isWordByte(text[i]);)
            ++i;
        if (i + 1 >= text.size() || text[i] != '?' || text[i + 1] != '=')
            continue;
        return EncodedWordMatch{start, i + 2, text.sliced(start + 2, charsetEnd - start - 2),
                                text[charsetEnd + 1], text.sliced(payloadStart, i - payloadStart)};
    }
    return std::nullopt;
}

std::optional<EncodedWord> readEncodedWord(const EncodedWordMatch& word)
{
    QByteArrayView cs = word.charset;
    if (const qsizetype star = cs.indexOf('*'); star >= 0)
        cs.truncate(star); // RFC 2231 language suffix
    const QByteArray data = word.payload.toByteArray();
    if (word.encoding == 'Q' || word.encoding == 'q')
        return EncodedWord{cs.toByteArray(), decodeQ(data, true)};
    auto decoded = QByteArray::fromBase64Encoding(data, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return EncodedWord{cs.toByteArray(), *decoded};
}

// Folding line ends removed: every CR LF, then every remaining LF.
QByteArray unfold(QByteArrayView raw)
{
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\n' && !(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n'))
            out.append(raw[i]);
    }
    return out;
}

struct ContentHeaders
{
    QByteArray type = QByteArrayLiteral("text");
    QByteArray subtype = QByteArrayLiteral("plain");
    QByteArray charset;
    QByteArray boundary;
    QByteArray encoding;
};

QByteArray parameter(const QByteArray& value, const QByteArray& name)
{
    for (QByteArray piece : value.split(';')) {
        piece = piece.trimmed();
        const qsizetype eq = piece.indexOf('=');
        if (eq < 0 || piece.left(eq).trimmed().toLower() != name)
            continue;
        QByteArray v = piece.mid(eq + 1).trimmed();
        if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
            v = v.mid(1, v.size() - 2);
        return v;
    }
    return {};
}

ContentHeaders readHeaders(const QByteArray& block)
{
    ContentHeaders h;
    QByteArray unfolded = block;
    unfolded.replace("\r\n", "\n").replace("\n ", " ").replace("\n\t", " ");
    for (const QByteArray& line : unfolded.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-type") {
            const QByteArray mediaType = value.split(';').first().trimmed().toLower();
            const qsizetype slash = mediaType.indexOf('/');
            if (slash > 0) {
                h.type = mediaType.left(slash);
                h.subtype = mediaType.mid(slash + 1);
            }
            h.charset = parameter(value, "charset");
            h.boundary = parameter(value, "boundary");
        } else if (name == "content-transfer-encoding") {
            h.encoding = value.toLower();
        }
    }
    return h;
}

struct Found
{
    std::optional<QString> plain;
    std::optional<QString> html;
};

void findText(const QByteArray& body, const ContentHeaders& h, int depth, Found& found);

// Walks the parts between "--boundary" lines (RFC 2046 section 5.1.1); a cut body simply
// ends inside its last part.
void findInMultipart(const QByteArray& body, const QByteArray& boundary, int depth, Found& found)
{
    if (boundary.isEmpty() || depth > kMaxNesting)
        return;
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.startsWith(delimiter) ? 0 : body.indexOf("\n" + delimiter);
    while (pos >= 0 && !found.plain) {
        qsizetype lineStart = body[pos] == '\n' ? pos + 1 : pos;
        const qsizetype afterDelimiter = lineStart + delimiter.size();
        if (body.mid(afterDelimiter, 2) == "--")
            return; // closing delimiter
        const qsizetype partStart = body.indexOf('\n', afterDelimiter);
        if (partStart < 0)
            return;
        const qsizetype next = body.indexOf("\n" + delimiter, partStart);
        // The line end before a delimiter belongs to the delimiter.
        qsizetype partEnd = next;
        if (next > partStart && body[next - 1] == '\r')
            --partEnd;
        const QByteArray part = body.mid(partStart + 1, next < 0 ? -1 : partEnd - partStart - 1);
        qsizetype headerEnd = part.indexOf("\r\n\r\n");
        qsizetype bodyStart = headerEnd + 4;
        if (const qsizetype lf = part.indexOf("\n\n");
            lf >= 0 && (headerEnd < 0 || lf < headerEnd)) {
            headerEnd = lf;
            bodyStart = lf + 2;
        }
        if (part.startsWith("\r\n") || part.startsWith("\n")) {
            headerEnd = 0; // no headers: plain text by default
            bodyStart = part.startsWith("\r\n") ? 2 : 1;
        }
        if (headerEnd < 0)
            return; // cut inside the part's headers
        findText(part.mid(bodyStart), readHeaders(part.left(headerEnd)), depth + 1, found);
        pos = next;
    }
}

void findText(const QByteArray& body, const ContentHeaders& h, int depth, Found& found)
{
    if (h.type == "multipart") {
        findInMultipart(body, h.boundary, depth, found);
        return;
    }
    if (h.type != "text" || (h.subtype != "plain" && h.subtype != "html"))
        return;
    const QString text = decodeCharset(decodeTransfer(body, h.encoding), h.charset, true);
    if (h.subtype == "plain")
        found.plain = text;
    else if (!found.html)
        found.html = htmlToText(text, kMaxHtmlText);
}

} // namespace

QString decodeCharset(QByteArrayView bytes, QByteArrayView charset, bool mayBeCut)
{
    const QByteArrayView cs = charset.trimmed();
    const auto is = [cs](QByteArrayView name) {
        return cs.size() == name.size() && cs.compare(name, Qt::CaseInsensitive) == 0;
    };
    if (cs.isEmpty() || is("us-ascii") || is("utf-8") || is("utf8") || is("unknown-8bit"))
        return utf8OrLatin1(bytes, mayBeCut);
    // A stateful decoder keeps a trailing partial character to itself instead of emitting it.
    QStringDecoder decoder(cs.toByteArray().toLower().constData());
    if (!decoder.isValid())
        return utf8OrLatin1(bytes, mayBeCut);
    return decoder.decode(bytes);
}

QByteArray decodeTransfer(const QByteArray& bytes, const QByteArray& encoding)
{
    const QByteArray e = encoding.trimmed().toLower();
    if (e == "base64")
        return decodeBase64(bytes);
    if (e == "quoted-printable")
        return decodeQ(bytes, false);
    return bytes;
}

QString decodeHeader(QByteArrayView raw)
{
    // Most headers are on one line: only folded ones need a copy.
    const bool folded = raw.contains('\n');
    const QByteArray unfolded = folded ? unfold(raw) : QByteArray();
    const QByteArrayView text = folded ? QByteArrayView(unfolded) : raw;
    // Plain names and addresses hold no encoded word; skip the scan for them.
    if (!text.contains("=?"))
        return utf8OrLatin1(text, false);
    QString out;
    out.reserve(text.size());
    QByteArray pendingBytes;
    QByteArray pendingCharset;
    auto flush = [&] {
        if (!pendingBytes.isEmpty())
            out += decodeCharset(pendingBytes, pendingCharset, false);
        pendingBytes.clear();
    };
    qsizetype last = 0;
    bool previousWasWord = false;
    for (auto m = findEncodedWord(text, 0); m; m = findEncodedWord(text, m->end)) {
        const QByteArrayView between = text.sliced(last, m->start - last);
        const auto decoded = readEncodedWord(*m);
        // RFC 2047 section 6.2: white space between adjacent encoded words is not shown.
        const bool adjacent = previousWasWord && decoded && isBlank(between);
        if (!adjacent) {
            flush();
            if (!between.isEmpty())
                out += utf8OrLatin1(between, false);
        } else if (decoded->charset.toLower() != pendingCharset.toLower()) {
            flush();
        }
        if (decoded) {
            pendingCharset = decoded->charset;
            pendingBytes += decoded->bytes;
        } else {
            out += QString::fromLatin1(text.sliced(m->start, m->end - m->start));
        }
        previousWasWord = decoded.has_value();
        last = m->end;
    }
    flush();
    out += utf8OrLatin1(text.sliced(last), false);
    return out;
}

std::optional<QString> bodyText(QByteArrayView body, const IMAPBodyPart& structure)
{
    ContentHeaders h;
    h.type = structure.type;
    h.subtype = structure.subtype;
    h.charset = structure.parameters.value(QByteArrayLiteral("charset"));
    h.boundary = structure.parameters.value(QByteArrayLiteral("boundary"));
    h.encoding = structure.encoding;
    Found found;
    // Only text leaves findText, never these bytes, so they need not be copied.
    findText(QByteArray::fromRawData(body.data(), body.size()), h, 0, found);
    if (found.plain)
        return found.plain;
    return found.html;
}

} // namespace ovra::mime
