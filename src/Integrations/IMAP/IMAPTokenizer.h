#pragma once

#include "IMAPValue.h"

#include <QByteArrayView>

namespace ovra {

/// A cursor over one framed server response. Each reader consumes one token or throws
/// IMAPParseError carrying the offset where the response stopped making sense. Values it
/// reads share the response's bytes instead of copying them.
class IMAPTokenizer
{
public:
    explicit IMAPTokenizer(const QByteArray& response) : m_storage(response), m_data(m_storage) {}

    qsizetype offset() const { return m_pos; }
    /// True at the line end (CR or LF) or past the last byte.
    bool atLineEnd() const;
    /// The next byte, or 0 at the end.
    char peek() const { return m_pos < m_data.size() ? m_data[m_pos] : '\0'; }
    void skipSpaces();
    /// Moves the cursor forward to `pos` (used after a search inside the response).
    void skipTo(qsizetype pos);
    /// Consumes `c` or throws.
    void expect(char c);
    /// Consumes `c` when it is next.
    bool consume(char c);

    /// Atom characters up to a space, parenthesis, quote, brace, "]" or the line end.
    QByteArray atom();
    /// The same, as a view into the response.
    QByteArrayView atomView();
    /// A run of digits as a number; throws on anything else or on overflow.
    quint64 number();
    /// Any value: NIL, number, atom, quoted string, literal or list.
    IMAPValue value();
    /// A quoted string or a literal; NIL gives nothing.
    std::optional<QByteArray> nstring();
    /// A FETCH item name such as "BODY[HEADER.FIELDS (SUBJECT)]<0>", upper-cased; the section
    /// may hold spaces and parentheses.
    QByteArray fetchKey();
    /// The rest of the current line, without its line end.
    QByteArray restOfLine();
    [[noreturn]] void fail(const char* what) const;

private:
    IMAPValue quoted();
    IMAPValue literal();
    IMAPValue list();

    QByteArray m_storage;
    QByteArrayView m_data;
    qsizetype m_pos = 0;
};

} // namespace ovra
