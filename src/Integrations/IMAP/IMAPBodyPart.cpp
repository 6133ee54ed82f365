#include "IMAPBodyPart.h"

#include "IMAPValue.h"

namespace ovra {

namespace {

constexpr int kMaxDepth = 32;

// Lower-cased names; the usual ones are shared instead of allocated for every message.
QByteArray lower(const IMAPValue& v)
{
    static const QByteArray common[] = {
        QByteArrayLiteral("text"),       QByteArrayLiteral("plain"),
        QByteArrayLiteral("html"),       QByteArrayLiteral("multipart"),
        QByteArrayLiteral("mixed"),      QByteArrayLiteral("alternative"),
        QByteArrayLiteral("related"),    QByteArrayLiteral("application"),
        QByteArrayLiteral("charset"),    QByteArrayLiteral("boundary"),
        QByteArrayLiteral("name"),       QByteArrayLiteral("filename"),
        QByteArrayLiteral("7bit"),       QByteArrayLiteral("8bit"),
        QByteArrayLiteral("base64"),     QByteArrayLiteral("quoted-printable"),
        QByteArrayLiteral("attachment"), QByteArrayLiteral("inline"),
    };
    const QByteArrayView bytes = v.bytes();
    for (const QByteArray& name : common) {
        // The first byte rules out most names before the full comparison.
        if (name.size() == bytes.size() && (bytes.front() | 0x20) == (name.front() | 0x20) &&
            bytes.compare(name, Qt::CaseInsensitive) == 0)
            return name;
    }
    return bytes.toByteArray().toLower();
}

QMap<QByteArray, QByteArray> readParameters(const IMAPValue& v)
{
    QMap<QByteArray, QByteArray> out;
    for (qsizetype i = 0; i + 1 < v.items().size(); i += 2)
        out.insert(lower(v.items()[i]), v.items()[i + 1].bytes().toByteArray());
    return out;
}

// The disposition is "(type (params))" after the fixed fields; its position depends on the
// part's type, so look for the first list whose head is a string.
QByteArray readDisposition(const IMAPValue& v, qsizetype from)
{
    for (qsizetype i = from; i < v.items().size(); ++i) {
        const IMAPValue& item = v.items()[i];
        if (item.isList() && item.at(0).kind() == IMAPValue::Kind::String &&
            (item.at(1).isList() || item.at(1).isNil()))
            return lower(item.at(0));
    }
    return {};
}

IMAPBodyPart readPart(const IMAPValue& v, int depth)
{
    IMAPBodyPart part;
    if (!v.isList() || depth > kMaxDepth)
        return part;
    if (v.at(0).isList()) {
        part.type = "multipart";
        qsizetype i = 0;
        for (; i < v.items().size() && v.items()[i].isList(); ++i)
            part.parts.append(readPart(v.items()[i], depth + 1));
        part.subtype = lower(v.at(i));
        part.parameters = readParameters(v.at(i + 1));
        part.disposition = readDisposition(v, i + 2);
        return part;
    }
    part.type = lower(v.at(0));
    part.subtype = lower(v.at(1));
    part.parameters = readParameters(v.at(2));
    part.encoding = lower(v.at(5));
    const bool isMessage = part.type == "message" && part.subtype == "rfc822";
    if (isMessage && v.at(8).isList())
        part.parts.append(readPart(v.at(8), depth + 1));
    // A message/rfc822 part carries envelope, body and lines before its extension data.
    part.disposition = readDisposition(v, isMessage ? 10 : 7);
    return part;
}

} // namespace

bool IMAPBodyPart::hasAttachment() const
{
    if (disposition == "attachment")
        return true;
    for (const IMAPBodyPart& p : parts) {
        if (p.hasAttachment())
            return true;
    }
    return false;
}

IMAPBodyPart IMAPBodyPart::fromValue(const IMAPValue& value)
{
    return readPart(value, 0);
}

} // namespace ovra
