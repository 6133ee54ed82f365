#include "IMAPTokenizer.h"

#include "IMAPParseError.h"

#include <QVarLengthArray>
#include <algorithm>

namespace ovra {

namespace {

bool isAtomStop(char c)
{
    return c == ' ' || c == '(' || c == ')' || c == '{' || c == '"' || c == ']' || c == '\r' ||
           c == '\n' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

bool allDigits(QByteArrayView s)
{
    if (s.isEmpty())
        return false;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

constexpr int kMaxListDepth = 64;

// Case-insensitive equality with an ASCII `name`, inline: the general comparison is a library
// call per NIL and per item name, which a large FETCH reply holds by the thousand.
bool equalsIgnoringCase(QByteArrayView text, QByteArrayView name)
{
    if (text.size() != name.size())
        return false;
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (upper(text[i]) != upper(name[i]))
            return false;
    }
    return true;
}

bool isNil(QByteArrayView atom)
{
    return equalsIgnoringCase(atom, "NIL");
}

// The item names every fetch asks for, shared instead of built once per message.
QByteArray knownFetchKey(QByteArrayView key)
{
    static const QByteArray known[] = {
        QByteArrayLiteral("UID"),           QByteArrayLiteral("FLAGS"),
        QByteArrayLiteral("INTERNALDATE"),  QByteArrayLiteral("ENVELOPE"),
        QByteArrayLiteral("BODYSTRUCTURE"), QByteArrayLiteral("BODY[TEXT]<0>"),
    };
    for (const QByteArray& k : known) {
        if (equalsIgnoringCase(key, k))
            return k;
    }
    return {};
}

} // namespace

void IMAPTokenizer::fail(const char* what) const
{
    throw IMAPParseError(QString::fromLatin1(what), m_pos);
}

bool IMAPTokenizer::atLineEnd() const
{
    return m_pos >= m_data.size() || m_data[m_pos] == '\r' || m_data[m_pos] == '\n';
}

void IMAPTokenizer::skipSpaces()
{
    while (m_pos < m_data.size() && m_data[m_pos] == ' ')
        ++m_pos;
}

void IMAPTokenizer::skipTo(qsizetype pos)
{
    m_pos = std::clamp(pos, m_pos, m_data.size());
}

void IMAPTokenizer::expect(char c)
{
    if (!consume(c))
        fail("unexpected character");
}

bool IMAPTokenizer::consume(char c)
{
    if (m_pos < m_data.size() && m_data[m_pos] == c) {
        ++m_pos;
        return true;
    }
    return false;
}

QByteArrayView IMAPTokenizer::atomView()
{
    const qsizetype start = m_pos;
    while (m_pos < m_data.size() && !isAtomStop(m_data[m_pos]))
        ++m_pos;
    if (m_pos == start)
        fail("atom expected");
    return m_data.sliced(start, m_pos - start);
}

QByteArray IMAPTokenizer::atom()
{
    return atomView().toByteArray();
}

quint64 IMAPTokenizer::number()
{
    const qsizetype start = m_pos;
    const QByteArrayView text = atomView();
    bool ok = false;
    const quint64 n = allDigits(text) ? text.toULongLong(&ok) : 0;
    if (!ok) {
        m_pos = start;
        fail("number expected");
    }
    return n;
}

IMAPValue IMAPTokenizer::quoted()
{
    expect('"');
    // Most strings hold no escape: view them where they are.
    for (qsizetype end = m_pos; end < m_data.size(); ++end) {
        const char c = m_data[end];
        if (c == '"') {
            const QByteArrayView bytes = m_data.sliced(m_pos, end - m_pos);
            m_pos = end + 1;
            return IMAPValue::viewing(IMAPValue::Kind::String, bytes, m_storage);
        }
        if (c == '\\' || c == '\r' || c == '\n')
            break;
    }
    QByteArray out;
    while (m_pos < m_data.size()) {
        const char c = m_data[m_pos++];
        if (c == '"')
            return IMAPValue::string(std::move(out));
        if (c == '\r' || c == '\n')
            break;
        if (c == '\\' && m_pos < m_data.size())
            out.append(m_data[m_pos++]);
        else
            out.append(c);
    }
    fail("unterminated quoted string");
}

IMAPValue IMAPTokenizer::literal()
{
    expect('{');
    const qsizetype digitsStart = m_pos;
    while (m_pos < m_data.size() && m_data[m_pos] >= '0' && m_data[m_pos] <= '9')
        ++m_pos;
    bool ok = false;
    const quint64 size = m_data.sliced(digitsStart, m_pos - digitsStart).toULongLong(&ok);
    if (!ok)
        fail("literal size expected");
    consume('+');
    expect('}');
    consume('\r');
    expect('\n');
    if (size > quint64(m_data.size() - m_pos))
        fail("literal runs past the response");
    const QByteArrayView bytes = m_data.sliced(m_pos, qsizetype(size));
    m_pos += qsizetype(size);
    return IMAPValue::viewing(IMAPValue::Kind::String, bytes, m_storage);
}

IMAPValue IMAPTokenizer::list()
{
    expect('(');
    // Nested lists are read iteratively so a hostile reply cannot exhaust the stack. Items of
    // the open lists wait in one scratch array; each list is built once, at its exact size.
    QVarLengthArray<IMAPValue, 32> pending;
    QVarLengthArray<qsizetype, kMaxListDepth> starts{0};
    for (;;) {
        skipSpaces();
        const char c = peek();
        if (c == ')') {
            ++m_pos;
            const auto first = pending.begin() + starts.back();
            QList<IMAPValue> items(std::make_move_iterator(first),
                                   std::make_move_iterator(pending.end()));
            pending.resize(starts.back());
            starts.removeLast();
            if (starts.isEmpty())
                return IMAPValue::list(std::move(items));
            pending.push_back(IMAPValue::list(std::move(items)));
        } else if (c == '(') {
            if (starts.size() >= kMaxListDepth)
                fail("lists nested too deep");
            ++m_pos;
            starts.append(pending.size());
        } else if (atLineEnd()) {
            fail("unterminated list");
        } else {
            pending.push_back(value());
        }
    }
}

IMAPValue IMAPTokenizer::value()
{
    skipSpaces();
    switch (peek()) {
    case '(':
        return list();
    case '"':
        return quoted();
    case '{':
        return literal();
    default:
        break;
    }
    if (atLineEnd())
        fail("value expected");
    const QByteArrayView text = atomView();
    if (isNil(text))
        return IMAPValue::nil();
    if (allDigits(text) && text.size() <= 19)
        return IMAPValue::number(text.toULongLong(), text, m_storage);
    return IMAPValue::viewing(IMAPValue::Kind::Atom, text, m_storage);
}

std::optional<QByteArray> IMAPTokenizer::nstring()
{
    skipSpaces();
    if (peek() == '"')
        return quoted().bytes().toByteArray();
    if (peek() == '{')
        return literal().bytes().toByteArray();
    if (isNil(atomView()))
        return std::nullopt;
    fail("string expected");
}

QByteArray IMAPTokenizer::fetchKey()
{
    skipSpaces();
    const qsizetype start = m_pos;
    while (m_pos < m_data.size()) {
        const char c = m_data[m_pos];
        if (c == '[') {
            // Up to the ']' and no further: a search to the line's end per '[' made a line
            // of "[]" pairs cost its length squared.
            qsizetype close = m_pos + 1;
            while (close < m_data.size() && m_data[close] != ']' && m_data[close] != '\n')
                ++close;
            if (close >= m_data.size() || m_data[close] != ']')
                fail("unterminated section");
            m_pos = close + 1;
        } else if (c == ' ' || c == '(' || c == ')' || c == '\r' || c == '\n') {
            break;
        } else {
            ++m_pos;
        }
    }
    if (m_pos == start)
        fail("fetch item expected");
    const QByteArrayView key = m_data.sliced(start, m_pos - start);
    if (QByteArray known = knownFetchKey(key); !known.isNull())
        return known;
    return key.toByteArray().toUpper();
}

QByteArray IMAPTokenizer::restOfLine()
{
    const qsizetype start = m_pos;
    while (!atLineEnd())
        ++m_pos;
    return m_data.sliced(start, m_pos - start).toByteArray();
}

} // namespace ovra
