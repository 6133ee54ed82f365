#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDebug>
#include <QList>
#include <optional>

namespace ovra {

/// One token tree of a server response: NIL, an atom, a number, a string (quoted or literal,
/// as raw bytes) or a parenthesised list. Strings and atoms read from a response view into it
/// and keep it alive, so parsing copies no bytes.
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
    /// An atom or string whose bytes lie inside `storage`.
    static IMAPValue viewing(Kind kind, QByteArrayView bytes, const QByteArray& storage);
    /// A number read from `digits`, which lie inside `storage`.
    static IMAPValue number(quint64 value, QByteArrayView digits, const QByteArray& storage);

    Kind kind() const { return m_kind; }
    bool isNil() const { return m_kind == Kind::Nil; }
    bool isList() const { return m_kind == Kind::List; }
    /// Bytes of a string or an atom; empty for the others. Valid while this value lives.
    QByteArrayView bytes() const { return m_kind == Kind::Number ? QByteArrayView() : m_bytes; }
    quint64 toNumber() const { return m_number; }
    const QList<IMAPValue>& items() const { return m_items; }
    /// The string or atom bytes, or a number's decimal text; nothing for NIL and lists (an
    /// "nstring"). Valid while this value lives.
    std::optional<QByteArrayView> nstring() const;
    /// Item `i` of a list, NIL when out of range.
    const IMAPValue& at(qsizetype i) const;

    friend bool operator==(const IMAPValue& a, const IMAPValue& b);

private:
    Kind m_kind = Kind::Nil;
    quint64 m_number = 0;
    QByteArrayView m_bytes; // a number's decimal text, else what bytes() returns
    QByteArray m_storage;   // holds the bytes m_bytes points into
    QList<IMAPValue> m_items;
};

QDebug operator<<(QDebug debug, const IMAPValue& value);

} // namespace ovra
