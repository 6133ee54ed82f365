#include "JsonNumberText.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ovra::server::JsonNumberText {

namespace {
// A cursor over JSON text that QJsonDocument has already accepted. Every step moves on or stops
// at the end, so no text holds it still.
class Scanner
{
public:
    explicit Scanner(const QByteArray& text) : m_text(text) {}

    bool atEnd()
    {
        skipSpace();
        return m_at >= m_text.size();
    }
    char peek()
    {
        skipSpace();
        return m_at < m_text.size() ? m_text[m_at] : '\0';
    }
    bool take(char c)
    {
        if (peek() != c)
            return false;
        ++m_at;
        return true;
    }

    /// The raw text of a string, quotes included.
    QByteArray rawString()
    {
        const qsizetype start = m_at;
        if (!take('"'))
            return {};
        while (m_at < m_text.size() && m_text[m_at] != '"')
            m_at += m_text[m_at] == '\\' ? 2 : 1;
        ++m_at;
        return m_text.mid(start, m_at - start);
    }

    QByteArray number()
    {
        skipSpace();
        const qsizetype start = m_at;
        while (m_at < m_text.size() && QByteArrayView("+-.eE0123456789").contains(m_text[m_at]))
            ++m_at;
        return m_text.mid(start, m_at - start);
    }

    /// Steps over one value of any kind: at least one byte, unless at the end.
    void skipValue()
    {
        int depth = 0;
        while (!atEnd()) {
            const char c = m_text[m_at];
            if (c == '"') {
                rawString();
            } else {
                ++m_at;
                if (c == '{' || c == '[')
                    ++depth;
                else if (c == '}' || c == ']')
                    --depth;
            }
            if (depth <= 0 && QByteArrayView(",}]").contains(peek()))
                return;
        }
    }

private:
    void skipSpace()
    {
        while (m_at < m_text.size() && QByteArrayView(" \t\r\n").contains(m_text[m_at]))
            ++m_at;
    }

    const QByteArray& m_text;
    qsizetype m_at = 0;
};

QString decodedKey(const QByteArray& raw)
{
    return QJsonDocument::fromJson('[' + raw + ']').array().first().toString();
}

QHash<QString, QByteArray> rowNumbers(Scanner& in)
{
    QHash<QString, QByteArray> numbers;
    if (!in.take('{'))
        return numbers;
    while (!in.atEnd() && !in.take('}')) {
        const QString key = decodedKey(in.rawString());
        if (!in.take(':'))
            break;
        const char c = in.peek();
        if (c == '-' || (c >= '0' && c <= '9'))
            numbers.insert(key, in.number());
        else
            in.skipValue();
        in.take(',');
    }
    return numbers;
}
} // namespace

QList<QHash<QString, QByteArray>> ofRows(const QByteArray& body)
{
    Scanner in(body);
    if (in.peek() == '{')
        return {rowNumbers(in)};
    QList<QHash<QString, QByteArray>> rows;
    if (!in.take('['))
        return rows;
    while (!in.atEnd() && !in.take(']')) {
        if (in.peek() == '{')
            rows.append(rowNumbers(in));
        else {
            in.skipValue();
            rows.append(QHash<QString, QByteArray>());
        }
        in.take(',');
    }
    return rows;
}

} // namespace ovra::server::JsonNumberText
