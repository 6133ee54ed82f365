#include "InlineMarkdown.h"

namespace ovra::inlineMarkdown {
namespace {

struct Span
{
    const char* delimiter;
    const char* open;
    const char* close;
};

// Longer delimiters first, so "**" is never read as two "*".
constexpr Span kSpans[] = {
    {"**", "<b>", "</b>"}, {"__", "<b>", "</b>"}, {"~~", "<s>", "</s>"},
    {"*", "<i>", "</i>"},  {"_", "<i>", "</i>"},
};

QString escaped(QStringView text)
{
    return text.toString().toHtmlEscaped();
}

class Parser
{
public:
    explicit Parser(const QString& text) : m_text(text) {}

    QString render(qsizetype from, qsizetype to) const
    {
        QString out;
        qsizetype i = from;
        while (i < to) {
            const qsizetype consumed = special(i, to, out);
            if (consumed > 0) {
                i += consumed;
                continue;
            }
            out += escaped(QStringView(m_text).mid(i, 1));
            ++i;
        }
        return out;
    }

private:
    bool at(qsizetype i, QLatin1StringView s, qsizetype to) const
    {
        return i + s.size() <= to && QStringView(m_text).mid(i, s.size()) == s;
    }

    bool isSpace(qsizetype i) const
    {
        return i < 0 || i >= m_text.size() || m_text.at(i).isSpace();
    }

    // Renders the construct that starts at `i` into `out`; the number of characters it took,
    // or 0 when none starts there.
    qsizetype special(qsizetype i, qsizetype to, QString& out) const
    {
        const QChar c = m_text.at(i);
        if (c == QLatin1Char('\\') && i + 1 < to && m_text.at(i + 1).isPunct()) {
            out += escaped(QStringView(m_text).mid(i + 1, 1));
            return 2;
        }
        if (c == QLatin1Char('`'))
            return codeSpan(i, to, out);
        if (c == QLatin1Char('!') && i + 1 < to && m_text.at(i + 1) == QLatin1Char('['))
            return link(i + 1, to, out, true);
        if (c == QLatin1Char('['))
            return link(i, to, out, false);
        for (const Span& span : kSpans) {
            if (const qsizetype taken = emphasis(i, to, span, out))
                return taken;
        }
        return 0;
    }

    qsizetype codeSpan(qsizetype i, qsizetype to, QString& out) const
    {
        qsizetype ticks = 0;
        while (i + ticks < to && m_text.at(i + ticks) == QLatin1Char('`'))
            ++ticks;
        const QString fence(ticks, QLatin1Char('`'));
        const qsizetype close = m_text.indexOf(fence, i + ticks);
        if (close < 0 || close + ticks > to) {
            out += fence;
            return ticks;
        }
        out += QStringLiteral("<code>") +
               escaped(QStringView(m_text).mid(i + ticks, close - i - ticks)) +
               QStringLiteral("</code>");
        return close + ticks - i;
    }

    // "[label](target)"; an image ("![description](target)") shows its description only.
    qsizetype link(qsizetype open, qsizetype to, QString& out, bool image) const
    {
        int depth = 0;
        qsizetype close = -1;
        for (qsizetype j = open; j < to; ++j) {
            if (m_text.at(j) == QLatin1Char('['))
                ++depth;
            else if (m_text.at(j) == QLatin1Char(']') && --depth == 0) {
                close = j;
                break;
            }
        }
        if (close < 0 || close + 1 >= to || m_text.at(close + 1) != QLatin1Char('('))
            return 0;
        const qsizetype end = m_text.indexOf(QLatin1Char(')'), close + 2);
        if (end < 0 || end >= to)
            return 0;
        const QString target =
            m_text.mid(close + 2, end - close - 2).trimmed().section(QLatin1Char(' '), 0, 0);
        const qsizetype start = image ? open - 1 : open;
        if (image) {
            out += escaped(QStringView(m_text).mid(open + 1, close - open - 1));
        } else {
            out += QStringLiteral("<a href=\"") + target.toHtmlEscaped() + QStringLiteral("\">") +
                   render(open + 1, close) + QStringLiteral("</a>");
        }
        return end + 1 - start;
    }

    qsizetype emphasis(qsizetype i, qsizetype to, const Span& span, QString& out) const
    {
        const QLatin1StringView d(span.delimiter);
        if (!at(i, d, to) || isSpace(i + d.size()))
            return 0;
        // "_" inside a word (snake_case) is no emphasis.
        if (d.front() == QLatin1Char('_') && i > 0 && m_text.at(i - 1).isLetterOrNumber())
            return 0;
        for (qsizetype j = i + d.size() + 1; j + d.size() <= to; ++j) {
            if (m_text.at(j) == QLatin1Char('`')) {
                QString skipped;
                j += codeSpan(j, to, skipped) - 1;
                continue;
            }
            if (!at(j, d, to) || isSpace(j - 1))
                continue;
            // A single delimiter never closes on half of a double one.
            if (d.size() == 1 && (at(j + 1, d, to) || m_text.at(j - 1) == d.front())) {
                ++j;
                continue;
            }
            out += QLatin1String(span.open) + render(i + d.size(), j) + QLatin1String(span.close);
            return j + d.size() - i;
        }
        return 0;
    }

    const QString& m_text;
};

} // namespace

QString toRichText(const QString& markdown)
{
    return QStringLiteral("<span style=\"white-space:pre-wrap\">") +
           Parser(markdown).render(0, markdown.size()) + QStringLiteral("</span>");
}

} // namespace ovra::inlineMarkdown
