#include "IMAPCommand.h"

#include <stdexcept>

namespace ovra {

namespace {

// ATOM-CHAR of RFC 3501: printable ASCII without atom-specials.
bool isAtomChar(unsigned char c)
{
    if (c <= 0x20 || c >= 0x7f)
        return false;
    switch (c) {
    case '(':
    case ')':
    case '{':
    case '%':
    case '*':
    case '"':
    case '\\':
    case ']':
        return false;
    default:
        return true;
    }
}

} // namespace

IMAPCommand::IMAPCommand(QByteArray name) : m_name(std::move(name)) {}

IMAPCommand& IMAPCommand::astring(const QByteArray& bytes)
{
    bool atom = !bytes.isEmpty() && bytes.compare("NIL", Qt::CaseInsensitive) != 0;
    bool sevenBit = true;
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\r' || c == '\n' || c == 0)
            throw std::invalid_argument("line break or NUL in a command argument");
        atom = atom && isAtomChar(c);
        sevenBit = sevenBit && c < 0x80;
    }
    if (atom)
        m_parts.append({Part::Kind::Atom, bytes});
    else if (sevenBit)
        m_parts.append({Part::Kind::Quoted, bytes});
    else
        m_parts.append({Part::Kind::Literal, bytes}); // 8-bit text may only travel as a literal
    return *this;
}

IMAPCommand& IMAPCommand::sequenceSet(const QList<quint32>& numbers)
{
    if (numbers.isEmpty())
        throw std::invalid_argument("empty message set");
    QByteArray set;
    for (quint32 n : numbers) {
        if (n == 0)
            throw std::invalid_argument("message number 0");
        if (!set.isEmpty())
            set.append(',');
        set.append(QByteArray::number(n));
    }
    m_parts.append({Part::Kind::Syntax, set});
    return *this;
}

IMAPCommand& IMAPCommand::date(const QDate& day)
{
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (!day.isValid())
        throw std::invalid_argument("invalid date");
    m_parts.append({Part::Kind::Syntax, QByteArray::number(day.day()) + '-' +
                                            months[day.month() - 1] + '-' +
                                            QByteArray::number(day.year())});
    return *this;
}

IMAPCommand& IMAPCommand::syntax(const QByteArray& text)
{
    m_parts.append({Part::Kind::Syntax, text});
    return *this;
}

QList<QByteArray> IMAPCommand::segments(const QByteArray& tag, bool literalPlus) const
{
    QList<QByteArray> out;
    QByteArray current = tag + ' ' + m_name;
    for (const Part& p : m_parts) {
        current.append(' ');
        switch (p.kind) {
        case Part::Kind::Syntax:
        case Part::Kind::Atom:
            current.append(p.bytes);
            break;
        case Part::Kind::Quoted: {
            QByteArray escaped = p.bytes;
            escaped.replace('\\', "\\\\").replace('"', "\\\"");
            current.append('"' + escaped + '"');
            break;
        }
        case Part::Kind::Literal:
            current.append('{' + QByteArray::number(p.bytes.size()) + (literalPlus ? "+" : "") +
                           "}\r\n");
            if (!literalPlus) {
                out.append(current);
                current.clear();
            }
            current.append(p.bytes);
            break;
        }
    }
    current.append("\r\n");
    out.append(current);
    return out;
}

QByteArray IMAPCommand::redacted(const QByteArray& tag) const
{
    QByteArray out = tag + ' ' + m_name;
    for (const Part& p : m_parts)
        out.append(' ').append(p.kind == Part::Kind::Syntax ? p.bytes : QByteArray("***"));
    return out;
}

} // namespace ovra
