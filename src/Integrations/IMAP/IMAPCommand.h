#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>

namespace ovra {

/// An IMAP command built from typed parts, so outside text never becomes syntax: each string
/// argument is sent as an atom, a quoted string or a literal, chosen from its bytes
/// (RFC 3501 section 4). CR, LF and NUL can never be sent; `astring` refuses them.
class IMAPCommand
{
public:
    /// `name` is the command keyword(s) as code writes them ("LOGIN", "UID FETCH").
    explicit IMAPCommand(QByteArray name);

    /// Outside text. Throws std::invalid_argument when it holds CR, LF or NUL.
    IMAPCommand& astring(const QByteArray& bytes);
    /// Message numbers as a comma-separated set; an empty list is refused.
    IMAPCommand& sequenceSet(const QList<quint32>& numbers);
    /// A search date, "7-Mar-2026" (English month, independent of the locale).
    IMAPCommand& date(const QDate& day);
    /// Syntax fixed in code, such as a FETCH item list.
    IMAPCommand& syntax(const QByteArray& text);

    /// The bytes to write after `tag`. Every element but the last ends with a literal's
    /// "{n}\r\n", after which the client must wait for the server's "+" (with LITERAL+ the
    /// literals are non-synchronizing and everything is one element).
    QList<QByteArray> segments(const QByteArray& tag, bool literalPlus = false) const;
    /// The command for log lines, with string arguments replaced by "***".
    QByteArray redacted(const QByteArray& tag) const;

private:
    struct Part
    {
        enum class Kind
        {
            Syntax,
            Atom,
            Quoted,
            Literal,
        };
        Kind kind;
        QByteArray bytes;
    };
    QByteArray m_name;
    QList<Part> m_parts;
};

} // namespace ovra
