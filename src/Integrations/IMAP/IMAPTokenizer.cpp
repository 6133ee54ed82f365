#include "IMAPTokenizer.h"

#include "IMAPParseError.h"

#include <algorithm>

namespace ovra {

namespace {

bool isAtomStop(char c)
{
    return c == ' ' || c == '(' || c == ')' || c == '{' || c == '"' || c == ']' || c == '\r' ||
           c == '\n' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

bool allDigits(const QByteArray& s)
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

QByteArray IMAPTokenizer::atom()
{
    const qsizetype start = m_pos;
    while (m_pos < m_data.size() && !isAtomStop(m_data[m_pos]))
        ++m_pos;
    if (m_pos == start)
        fail("atom expected");
    return m_data.sliced(start, m_pos - start).toByteArray();
}

quint64 IMAPTokenizer::number()
{
    const qsizetype start = m_pos;
    const QByteArray text = atom();
    bool ok = false;
    const quint64 n = allDigits(text) ? text.toULongLong(&ok) : 0;
    if (!ok) {
        m_pos = start;
        fail("number expected");
    }
    return n;
}

QByteArray IMAPTokenizer::quoted()
{
    expect('"');
    // Most strings hold no escape: take them in one slice.
    for (qsizetype end = m_pos; end < m_data.size(); ++end) {
        const char c = m_data[end];
        if (c == '"') {
            const QByteArray out = m_data.sliced(m_pos, end - m_pos).toByteArray();
            m_pos = end + 1;
            return out;
        }
        if (c == '\\' || c == '\r' || c == '\n')
            break;
    }
    QByteArray out;
    while (m_pos < m_data.size()) {
        const char c = m_data[m_pos++];
        if (c == '"')
            return out;
        if (c == '\r' || c == '\n')
            break;
        if (c == '\\' && m_pos < m_data.size())
            out.append(m_data[m_pos++]);
        else
            out.append(c);
    }
    fail("unterminated quoted string");
}

QByteArray IMAPTokenizer::literal()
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
    const QByteArray bytes = m_data.sliced(m_pos, qsizetype(size)).toByteArray();
    m_pos += qsizetype(size);
    return bytes;
}

IMAPValue IMAPTokenizer::list()
{
    expect('(');
    QList<IMAPValue> items;
    int depth = 1;
    // Nested lists are read iteratively so a hostile reply cannot exhaust the stack.
    QList<QList<IMAPValue>> stack;
    for (;;) {
        skipSpaces();
        const char c = peek();
        if (c == ')') {
            ++m_pos;
            if (--depth == 0)
                return IMAPValue::list(std::move(items));
            QList<IMAPValue> done = std::move(items);
            items = stack.takeLast();
            items.append(IMAPValue::list(std::move(done)));
        } else if (c == '(') {
            if (++depth > kMaxListDepth)
                fail("lists nested too deep");
            ++m_pos;
            stack.append(std::move(items));
            items = {};
        } else if (atLineEnd()) {
            fail("unterminated list");
        } else {
            items.append(value());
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
        return IMAPValue::string(quoted());
    case '{':
        return IMAPValue::string(literal());
    default:
        break;
    }
    if (atLineEnd())
        fail("value expected");
    QByteArray text = atom();
    if (text.compare("NIL", Qt::CaseInsensitive) == 0)
        return IMAPValue::nil();
    if (allDigits(text) && text.size() <= 19)
        return IMAPValue::number(text.toULongLong());
    return IMAPValue::atom(std::move(text));
}

std::optional<QByteArray> IMAPTokenizer::nstring()
{
    skipSpaces();
    if (peek() == '"')
        return quoted();
    if (peek() == '{')
        return literal();
    const QByteArray text = atom();
    if (text.compare("NIL", Qt::CaseInsensitive) == 0)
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
            const qsizetype close = m_data.indexOf(']', m_pos);
            const qsizetype lineEnd = m_data.indexOf('\n', m_pos);
            if (close < 0 || (lineEnd >= 0 && close > lineEnd))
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
    return m_data.sliced(start, m_pos - start).toByteArray().toUpper();
}

QByteArray IMAPTokenizer::restOfLine()
{
    const qsizetype start = m_pos;
    while (!atLineEnd())
        ++m_pos;
    return m_data.sliced(start, m_pos - start).toByteArray();
}

} // namespace ovra
