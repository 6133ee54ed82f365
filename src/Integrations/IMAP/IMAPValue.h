#pragma once

#include <QByteArray>
#include <QDebug>
#include <QList>
#include <optional>

namespace ovra {

/// One token tree of a server response: NIL, an atom, a number, a string (quoted or literal,
/// as raw bytes) or a parenthesised list.
class IMAPValue
{
public:
    enum class Kind
    {
        Nil,
        Atom,
        Number,
        String,
        List,
    };

    IMAPValue() = default;
    static IMAPValue nil() { return {}; }
    static IMAPValue atom(QByteArray text);
    static IMAPValue number(quint64 value);
    static IMAPValue string(QByteArray bytes);
    static IMAPValue list(QList<IMAPValue> items);

    Kind kind() const { return m_kind; }
    bool isNil() const { return m_kind == Kind::Nil; }
    bool isList() const { return m_kind == Kind::List; }
    /// Bytes of a string or an atom; empty for the others.
    const QByteArray& bytes() const { return m_bytes; }
    quint64 toNumber() const { return m_number; }
    const QList<IMAPValue>& items() const { return m_items; }
    /// The string or atom bytes; nothing for NIL (an "nstring").
    std::optional<QByteArray> nstring() const;
    /// Item `i` of a list, NIL when out of range.
    const IMAPValue& at(qsizetype i) const;

    friend bool operator==(const IMAPValue& a, const IMAPValue& b);

private:
    Kind m_kind = Kind::Nil;
    QByteArray m_bytes;
    quint64 m_number = 0;
    QList<IMAPValue> m_items;
};

QDebug operator<<(QDebug debug, const IMAPValue& value);

} // namespace ovra
