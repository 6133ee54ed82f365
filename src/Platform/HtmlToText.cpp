#include "HtmlToText.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace ovra::mime {

namespace {

// Elements whose end starts a new line of text.
constexpr std::array kBlockTags = {
    u"address", u"article", u"aside", u"blockquote", u"br",      u"dd",    u"div", u"dl",     u"dt",
    u"footer",  u"h1",      u"h2",    u"h3",         u"h4",      u"h5",    u"h6",  u"header", u"hr",
    u"li",      u"ol",      u"p",     u"pre",        u"section", u"table", u"tr",  u"ul"};
// Elements whose content is never shown.
constexpr std::array kHiddenTags = {u"head", u"script", u"style", u"title"};

struct Entity
{
    const char16_t* name;
    char16_t text;
};

constexpr std::array kEntities = {
    Entity{u"amp", u'&'},        Entity{u"lt", u'<'},         Entity{u"gt", u'>'},
    Entity{u"quot", u'"'},       Entity{u"apos", u'\''},      Entity{u"nbsp", u' '},
    Entity{u"ndash", u'\u2013'}, Entity{u"mdash", u'\u2014'}, Entity{u"hellip", u'\u2026'},
    Entity{u"lsquo", u'\u2018'}, Entity{u"rsquo", u'\u2019'}, Entity{u"ldquo", u'\u201C'},
    Entity{u"rdquo", u'\u201D'}, Entity{u"copy", u'\u00A9'},  Entity{u"reg", u'\u00AE'},
    Entity{u"euro", u'\u20AC'},  Entity{u"zwnj", u'\u200C'},  Entity{u"shy", u'\u00AD'},
};

constexpr qsizetype kMaxEntityLength = 10;

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isNameChar(QChar c)
{
    return isAsciiLetter(c) || (c >= u'0' && c <= u'9');
}

// A tag name in lower case, or empty when it is longer than any name looked for.
std::u16string_view lowerName(QStringView name, std::array<char16_t, 10>& buffer)
{
    if (name.size() > qsizetype(buffer.size()))
        return {};
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        buffer[i] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    }
    return {buffer.data(), std::size_t(name.size())};
}

template <std::size_t N>
bool isOneOf(std::u16string_view name, const std::array<const char16_t*, N>& names)
{
    return !name.empty() && std::find(names.begin(), names.end(), name) != names.end();
}

class Converter
{
public:
    Converter(QStringView html, qsizetype maxOutput) : m_in(html), m_max(maxOutput)
    {
        m_out.reserve(std::min(maxOutput, html.size()));
    }

    QString run()
    {
        while (m_pos < m_in.size() && m_out.size() < m_max) {
            const QChar c = m_in[m_pos];
            if (c == u'<')
                readMarkup();
            else if (c == u'&')
                readEntity();
            else
                put(c), ++m_pos;
        }
        m_out.truncate(std::min(m_out.size(), m_max));
        return m_out;
    }

private:
    // White space is held back until visible text follows, so runs collapse and nothing
    // trails; a pending line end wins over a pending space.
    void put(QChar c)
    {
        if (c.isSpace()) {
            if (m_pending == Pending::None)
                m_pending = Pending::Space;
            return;
        }
        if (!m_out.isEmpty() && m_pending != Pending::None)
            m_out.append(m_pending == Pending::Line ? u'\n' : u' ');
        m_pending = Pending::None;
        m_out.append(c);
    }

    void lineEnd() { m_pending = Pending::Line; }

    // The index just past the first `needle` at or after `from`, or the end of the input.
    qsizetype after(QStringView needle, qsizetype from) const
    {
        const qsizetype at = m_in.indexOf(needle, from, Qt::CaseInsensitive);
        return at < 0 ? m_in.size() : at + needle.size();
    }

    // The index just past the '>' closing the tag that starts at `from`; quoted attribute
    // values may hold '>'. An unclosed tag runs to the end.
    qsizetype tagEnd(qsizetype from) const
    {
        QChar quote;
        for (qsizetype i = from; i < m_in.size(); ++i) {
            const QChar c = m_in[i];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'>') {
                return i + 1;
            }
        }
        return m_in.size();
    }

    void readMarkup()
    {
        const qsizetype start = m_pos + 1;
        if (start == m_in.size()) {
            m_pos = start; // a body cut just after its '<'
            return;
        }
        if (m_in.sliced(start).startsWith(u"!--")) {
            m_pos = after(u"-->", start + 3);
            return;
        }
        const bool closing = start < m_in.size() && m_in[start] == u'/';
        const qsizetype nameStart = closing ? start + 1 : start;
        const bool declaration =
            !closing && start < m_in.size() && (m_in[start] == u'!' || m_in[start] == u'?');
        if (!declaration && (nameStart >= m_in.size() || !isAsciiLetter(m_in[nameStart]))) {
            put(u'<'); // a lone '<' is text
            ++m_pos;
            return;
        }
        qsizetype nameEnd = nameStart;
        while (nameEnd < m_in.size() && isNameChar(m_in[nameEnd]))
            ++nameEnd;
        std::array<char16_t, 10> buffer;
        const std::u16string_view name =
            lowerName(m_in.sliced(nameStart, nameEnd - nameStart), buffer);
        m_pos = tagEnd(nameEnd);
        if (declaration)
            return;
        if (isOneOf(name, kBlockTags))
            lineEnd();
        else if (name == u"td" || name == u"th")
            put(u' ');
        if (!closing && isOneOf(name, kHiddenTags)) {
            // Skipped up to its end tag: one forward search, never a rescan.
            const QString end = QStringLiteral("</").append(QStringView(name));
            const qsizetype at = m_in.indexOf(end, m_pos, Qt::CaseInsensitive);
            m_pos = at < 0 ? m_in.size() : tagEnd(at + end.size());
        }
    }

    void readEntity()
    {
        const qsizetype start = m_pos + 1;
        qsizetype end = start;
        while (end < m_in.size() && end - start <= kMaxEntityLength &&
               (isNameChar(m_in[end]) || (end == start && m_in[end] == u'#')))
            ++end;
        if (end >= m_in.size() || m_in[end] != u';' || end == start) {
            put(u'&');
            ++m_pos;
            return;
        }
        const QStringView name = m_in.sliced(start, end - start);
        if (const auto code = numericEntity(name)) {
            for (QChar c : QChar::fromUcs4(*code))
                put(c);
            m_pos = end + 1;
            return;
        }
        for (const Entity& e : kEntities) {
            if (name == QStringView(e.name)) {
                put(QChar(e.text));
                m_pos = end + 1;
                return;
            }
        }
        put(u'&');
        ++m_pos;
    }

    static std::optional<char32_t> numericEntity(QStringView name)
    {
        if (!name.startsWith(u'#'))
            return std::nullopt;
        const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
        bool ok = false;
        const uint code = name.sliced(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return char32_t(0xFFFD);
        return char32_t(code);
    }

    enum class Pending
    {
        None,
        Space,
        Line,
    };

    QStringView m_in;
    qsizetype m_max;
    qsizetype m_pos = 0;
    QString m_out;
    Pending m_pending = Pending::None;
};

} // namespace

QString htmlToText(QStringView html, qsizetype maxOutput)
{
    return Converter(html, maxOutput).run();
}

} // namespace ovra::mime
