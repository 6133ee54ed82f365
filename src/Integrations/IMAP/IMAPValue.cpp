#include "IMAPValue.h"

namespace ovra {

IMAPValue IMAPValue::atom(QByteArray text)
{
    IMAPValue v;
    v.m_kind = Kind::Atom;
    v.m_storage = std::move(text);
    v.m_bytes = v.m_storage;
    return v;
}

IMAPValue IMAPValue::number(quint64 value)
{
    IMAPValue v = atom(QByteArray::number(value));
    v.m_kind = Kind::Number;
    v.m_number = value;
    return v;
}

IMAPValue IMAPValue::number(quint64 value, QByteArrayView digits, const QByteArray& storage)
{
    // Leading zeros are not the number's own text.
    if (digits.size() > 1 && digits.front() == '0')
        return number(value);
    IMAPValue v = viewing(Kind::Atom, digits, storage);
    v.m_kind = Kind::Number;
    v.m_number = value;
    return v;
}

IMAPValue IMAPValue::string(QByteArray bytes)
{
    IMAPValue v = atom(std::move(bytes));
    v.m_kind = Kind::String;
    return v;
}

IMAPValue IMAPValue::list(QList<IMAPValue> items)
{
    IMAPValue v;
    v.m_kind = Kind::List;
    v.m_items = std::move(items);
    return v;
}

IMAPValue IMAPValue::viewing(Kind kind, QByteArrayView bytes, const QByteArray& storage)
{
    Q_ASSERT(kind == Kind::Atom || kind == Kind::String);
    Q_ASSERT(bytes.isEmpty() || (bytes.begin() >= storage.begin() && bytes.end() <= storage.end()));
    IMAPValue v;
    v.m_kind = kind;
    v.m_storage = storage; // shared, not copied
    v.m_bytes = bytes;
    return v;
}

std::optional<QByteArrayView> IMAPValue::nstring() const
{
    if (m_kind == Kind::String || m_kind == Kind::Atom || m_kind == Kind::Number)
        return m_bytes;
    return std::nullopt;
}

const IMAPValue& IMAPValue::at(qsizetype i) const
{
    static const IMAPValue nilValue;
    return (i >= 0 && i < m_items.size()) ? m_items[i] : nilValue;
}

bool operator==(const IMAPValue& a, const IMAPValue& b)
{
    return a.m_kind == b.m_kind && a.bytes() == b.bytes() && a.m_number == b.m_number &&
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
        debug.noquote() << QString::fromLatin1(value.bytes());
        break;
    case IMAPValue::Kind::Number:
        debug << value.toNumber();
        break;
    case IMAPValue::Kind::String:
        debug << value.bytes().toByteArray();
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
