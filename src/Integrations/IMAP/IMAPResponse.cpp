#include "IMAPResponse.h"

#include "IMAPParseError.h"
#include "IMAPTokenizer.h"

namespace ovra {

namespace {

std::optional<IMAPStatus::Kind> statusKind(QByteArrayView word)
{
    static const std::pair<const char*, IMAPStatus::Kind> kinds[] = {
        {"OK", IMAPStatus::Kind::Ok},   {"NO", IMAPStatus::Kind::No},
        {"BAD", IMAPStatus::Kind::Bad}, {"PREAUTH", IMAPStatus::Kind::PreAuth},
        {"BYE", IMAPStatus::Kind::Bye},
    };
    for (const auto& [name, kind] : kinds) {
        if (word.compare(name, Qt::CaseInsensitive) == 0)
            return kind;
    }
    return std::nullopt;
}

IMAPStatus parseStatus(IMAPTokenizer& t, QByteArray tag, IMAPStatus::Kind kind, QByteArrayView r)
{
    IMAPStatus s;
    s.tag = std::move(tag);
    s.kind = kind;
    t.skipSpaces();
    if (t.consume('[')) {
        s.code = t.atom().toUpper();
        if (t.consume(' ')) {
            const qsizetype close = r.indexOf(']', t.offset());
            const qsizetype lineEnd = r.indexOf('\n', t.offset());
            if (close < 0 || (lineEnd >= 0 && close > lineEnd))
                t.fail("unterminated response code");
            s.codeArguments = r.sliced(t.offset(), close - t.offset()).toByteArray();
            t.skipTo(close);
        }
        t.expect(']');
        t.skipSpaces();
    }
    s.text = t.restOfLine();
    return s;
}

IMAPSearchData parseSearch(IMAPTokenizer& t)
{
    IMAPSearchData d;
    for (t.skipSpaces(); !t.atLineEnd(); t.skipSpaces()) {
        if (t.peek() == '(') {
            t.value(); // a MODSEQ item (RFC 7162), not a message number
            continue;
        }
        const quint64 n = t.number();
        if (n == 0 || n > 0xFFFFFFFFu)
            t.fail("message number out of range");
        d.numbers.append(quint32(n));
    }
    return d;
}

IMAPFetchData parseFetch(IMAPTokenizer& t, quint32 sequence)
{
    IMAPFetchData d;
    d.sequence = sequence;
    d.items.reserve(8);
    t.skipSpaces();
    t.expect('(');
    for (;;) {
        t.skipSpaces();
        if (t.consume(')'))
            return d;
        if (t.atLineEnd())
            t.fail("unterminated FETCH item list");
        QByteArray key = t.fetchKey();
        IMAPValue value = t.value();
        d.items.append({std::move(key), std::move(value)});
    }
}

IMAPResponse parseUntagged(IMAPTokenizer& t, QByteArrayView r)
{
    const QByteArrayView first = t.atomView();
    bool isNumber = false;
    const quint64 n = first.toULongLong(&isNumber);
    if (isNumber && first.front() >= '0' && first.front() <= '9') {
        t.expect(' ');
        const QByteArray name = t.atom().toUpper();
        if (n > 0xFFFFFFFFu)
            t.fail("message number out of range");
        if (name == "FETCH")
            return parseFetch(t, quint32(n));
        return IMAPNumberData{quint32(n), name};
    }
    if (auto kind = statusKind(first))
        return parseStatus(t, {}, *kind, r);
    const QByteArray name = first.toByteArray().toUpper();
    t.skipSpaces();
    if (name == "CAPABILITY") {
        IMAPCapabilityData d;
        for (const QByteArray& c : t.restOfLine().split(' ')) {
            if (!c.isEmpty())
                d.names.append(c);
        }
        return d;
    }
    if (name == "SEARCH")
        return parseSearch(t);
    return IMAPOtherData{name, t.restOfLine()};
}

} // namespace

const IMAPValue& IMAPFetchData::item(QByteArrayView key) const
{
    static const IMAPValue nilValue;
    for (const auto& [k, v] : items) {
        if (k == key)
            return v;
    }
    return nilValue;
}

IMAPResponse parseIMAPResponse(const QByteArray& r)
{
    IMAPTokenizer t(r);
    if (t.consume('+')) {
        t.consume(' ');
        return IMAPContinuation{t.restOfLine()};
    }
    if (t.consume('*')) {
        t.expect(' ');
        return parseUntagged(t, r);
    }
    QByteArray tag = t.atom();
    t.expect(' ');
    const auto kind = statusKind(t.atomView());
    if (!kind || *kind == IMAPStatus::Kind::PreAuth || *kind == IMAPStatus::Kind::Bye)
        t.fail("tagged status expected");
    return parseStatus(t, std::move(tag), *kind, r);
}

QStringList capabilityNames(const QByteArray& spaceSeparated)
{
    QStringList out;
    for (const QByteArray& c : spaceSeparated.split(' ')) {
        if (!c.isEmpty())
            out.append(QString::fromLatin1(c).toUpper());
    }
    return out;
}

QDebug operator<<(QDebug debug, const IMAPStatus& s)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "IMAPStatus(" << (s.tag.isEmpty() ? "*" : s.tag.constData()) << ' '
                    << int(s.kind) << " [" << s.code << ' ' << s.codeArguments << "] " << s.text
                    << ')';
    return debug;
}

} // namespace ovra
