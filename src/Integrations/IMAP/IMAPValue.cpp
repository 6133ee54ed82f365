#include "IMAPValue.h"

namespace ovra {

IMAPValue IMAPValue::atom(QByteArray text)
{
    IMAPValue v;
    v.m_kind = Kind::Atom;
    v.m_bytes = std::move(text);
    return v;
}

IMAPValue IMAPValue::number(quint64 value)
{
    IMAPValue v;
    v.m_kind = Kind::Number;
    v.m_number = value;
    return v;
}

IMAPValue IMAPValue::string(QByteArray bytes)
{
    IMAPValue v;
    v.m_kind = Kind::String;
    v.m_bytes = std::move(bytes);
    return v;
}

IMAPValue IMAPValue::list(QList<IMAPValue> items)
{
    IMAPValue v;
    v.m_kind = Kind::List;
    v.m_items = std::move(items);
    return v;
}

std::optional<QByteArray> IMAPValue::nstring() const
{
    if (m_kind == Kind::String || m_kind == Kind::Atom)
        return m_bytes;
    if (m_kind == Kind::Number)
        return QByteArray::number(m_number);
    return std::nullopt;
}

const IMAPValue& IMAPValue::at(qsizetype i) const
{
    static const IMAPValue nilValue;
    return (i >= 0 && i < m_items.size()) ? m_items[i] : nilValue;
}

bool operator==(const IMAPValue& a, const IMAPValue& b)
{
    return a.m_kind == b.m_kind && a.m_bytes == b.m_bytes && a.m_number == b.m_number &&
           a.m_items == b.m_items;
}

QDebug operator<<(QDebug debug, const IMAPValue& value)
{
    QDebugStateSaver saver(debug);
    debug.nospace();
    switch (value.kind()) {
    case IMAPValue::Kind::Nil:
        debug << "NIL";
        break;
    case IMAPValue::Kind::Atom:
        debug << value.bytes().constData();
        break;
    case IMAPValue::Kind::Number:
        debug << value.toNumber();
        break;
    case IMAPValue::Kind::String:
        debug << value.bytes();
        break;
    case IMAPValue::Kind::List:
        debug << '(';
        for (qsizetype i = 0; i < value.items().size(); ++i)
            debug << (i ? " " : "") << value.items()[i];
        debug << ')';
        break;
    }
    return debug;
}

} // namespace ovra
