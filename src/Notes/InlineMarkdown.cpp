#include "InlineMarkdown.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace ovra::inlineMarkdown {
namespace {

// One piece of the output, in a list that emphasis and links insert their tags into: raw HTML
// (a tag or a rendered code span, by its index among the renderer's pieces of HTML), then the
// source characters [from, from + length) escaped.
struct Node
{
    qsizetype prev = -1;
    qsizetype next = -1;
    qsizetype from = 0;
    qsizetype length = 0;
    qsizetype html = -1;
};

// A run of "*", "_" or "~~" that may open or close emphasis; its characters are its node's.
struct Delimiter
{
    qsizetype prev = -1;
    qsizetype next = -1;
    qsizetype node = -1;
    QChar ch;
    bool canOpen = false;
    bool canClose = false;
};

// A "[" or "![" waiting for its "]".
struct Bracket
{
    qsizetype node;
    // The last delimiter before it: emphasis inside the label never reaches below.
    qsizetype delimiterBottom;
    bool image;
};

int kindOf(QChar c)
{
    return c == QLatin1Char('*') ? 0 : c == QLatin1Char('_') ? 1 : 2;
}

void appendEscaped(QString& out, QStringView text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        default:
            out += c;
        }
    }
}

// One left-to-right pass that files text, code spans, brackets and delimiter runs, matching
// code spans and links as their closers come; emphasis is then matched on a delimiter stack.
// Every search either removes what it passes over or never passes it again, so the work grows
// with the length of the text, whatever markup it holds.
class Renderer
{
public:
    explicit Renderer(const QString& text) : m_text(text)
    {
        // Most notes need far fewer; a hostile one about this many, without growing.
        m_nodes.reserve(size_t(text.size() / 2 + 16));
        m_nodes.push_back({});
        m_delimiters.push_back({});
        indexBackticks();
    }

    QString render()
    {
        const qsizetype size = m_text.size();
        qsizetype i = 0;
        while (i < size) {
            const QChar c = m_text.at(i);
            if (c == QLatin1Char('\\') && i + 1 < size && m_text.at(i + 1).isPunct()) {
                appendText(i + 1, 1);
                i += 2;
            } else if (c == QLatin1Char('`')) {
                i = codeSpan(i);
            } else if (c == QLatin1Char('!') && i + 1 < size &&
                       m_text.at(i + 1) == QLatin1Char('[')) {
                openBracket(i, true);
                i += 2;
            } else if (c == QLatin1Char('[')) {
                openBracket(i, false);
                ++i;
            } else if (c == QLatin1Char(']')) {
                i = closeBracket(i);
            } else if (c == QLatin1Char('*') || c == QLatin1Char('_') || c == QLatin1Char('~')) {
                i = delimiterRun(i);
            } else {
                appendText(i, 1);
                ++i;
            }
        }
        processEmphasis(0);
        return output();
    }

private:
    // Backtick runs by length, each list in text order, with a cursor that only moves on.
    void indexBackticks()
    {
        for (qsizetype i = 0; i < m_text.size();) {
            if (m_text.at(i) != QLatin1Char('`')) {
                ++i;
                continue;
            }
            const qsizetype n = runLength(i);
            m_backticks[n].starts.push_back(i);
            i += n;
        }
    }

    // The first ")" at or after `from` (or the end). Brackets close in text order, so `from`
    // only grows and the search goes on from where the last one stopped.
    qsizetype closeParenFrom(qsizetype from)
    {
        if (m_closeParen < from) {
            m_closeParen = m_text.indexOf(QLatin1Char(')'), from);
            if (m_closeParen < 0)
                m_closeParen = m_text.size();
        }
        return m_closeParen;
    }

    qsizetype runLength(qsizetype i) const
    {
        const QChar c = m_text.at(i);
        qsizetype n = 1;
        while (i + n < m_text.size() && m_text.at(i + n) == c)
            ++n;
        return n;
    }

    qsizetype html(QString piece)
    {
        m_html.push_back(std::move(piece));
        return qsizetype(m_html.size()) - 1;
    }

    qsizetype append(Node node)
    {
        const qsizetype index = qsizetype(m_nodes.size());
        node.prev = m_tail;
        m_nodes[size_t(m_tail)].next = index;
        m_nodes.push_back(std::move(node));
        m_tail = index;
        m_textNode = -1;
        return index;
    }

    void appendText(qsizetype from, qsizetype length)
    {
        if (m_textNode >= 0) {
            Node& node = m_nodes[size_t(m_textNode)];
            if (node.from + node.length == from) {
                node.length += length;
                return;
            }
        }
        append({-1, -1, from, length});
        m_textNode = m_tail;
    }

    void insertAfter(qsizetype at, QString piece)
    {
        const qsizetype index = qsizetype(m_nodes.size());
        const qsizetype next = m_nodes[size_t(at)].next;
        m_nodes.push_back({at, next, 0, 0, html(std::move(piece))});
        m_nodes[size_t(at)].next = index;
        if (next >= 0)
            m_nodes[size_t(next)].prev = index;
        else
            m_tail = index;
    }

    void insertBefore(qsizetype at, QString piece)
    {
        insertAfter(m_nodes[size_t(at)].prev, std::move(piece));
    }

    // A run of n backticks is closed by the next run of exactly n; without one it is text.
    qsizetype codeSpan(qsizetype i)
    {
        const qsizetype n = runLength(i);
        Backticks& runs = m_backticks[n];
        while (runs.cursor < runs.starts.size() && runs.starts[runs.cursor] < i + n)
            ++runs.cursor;
        if (runs.cursor == runs.starts.size()) {
            appendText(i, n);
            return i + n;
        }
        const qsizetype close = runs.starts[runs.cursor];
        QString code = QStringLiteral("<code>");
        appendEscaped(code, QStringView(m_text).mid(i + n, close - i - n));
        code += QLatin1String("</code>");
        append({-1, -1, 0, 0, html(std::move(code))});
        return close + n;
    }

    void openBracket(qsizetype i, bool image)
    {
        const qsizetype node = append({-1, -1, i, image ? 2 : 1});
        m_brackets.push_back({node, m_lastDelimiter, image});
    }

    // "[label](target)"; an image ("![description](target)") shows its description only.
    qsizetype closeBracket(qsizetype i)
    {
        if (m_brackets.empty()) {
            appendText(i, 1);
            return i + 1;
        }
        const Bracket bracket = m_brackets.back();
        m_brackets.pop_back();
        const bool active = qsizetype(m_brackets.size()) >= m_activeBrackets;
        m_activeBrackets = std::min(m_activeBrackets, qsizetype(m_brackets.size()));
        const qsizetype open = i + 1;
        if (!active || open >= m_text.size() || m_text.at(open) != QLatin1Char('(') ||
            closeParenFrom(open) >= m_text.size()) {
            appendText(i, 1);
            return i + 1;
        }
        const qsizetype end = closeParenFrom(open);
        processEmphasis(bracket.delimiterBottom);
        dropDelimitersAbove(bracket.delimiterBottom);
        Node& opener = m_nodes[size_t(bracket.node)];
        opener.length = 0;
        if (!bracket.image) {
            const QString target =
                m_text.mid(open + 1, end - open - 1).trimmed().section(QLatin1Char(' '), 0, 0);
            QString tag = QStringLiteral("<a href=\"");
            appendEscaped(tag, target);
            tag += QLatin1String("\">");
            opener.html = html(std::move(tag));
            append({-1, -1, 0, 0, html(QStringLiteral("</a>"))});
            // No link inside a link: the brackets still open around this one are text now.
            m_activeBrackets = qsizetype(m_brackets.size());
        }
        return end + 1;
    }

    qsizetype delimiterRun(qsizetype i)
    {
        const QChar c = m_text.at(i);
        const qsizetype n = runLength(i);
        const qsizetype size = m_text.size();
        const auto spaceAt = [&](qsizetype at) {
            return at < 0 || at >= size || m_text.at(at).isSpace();
        };
        const auto wordAt = [&](qsizetype at) {
            return at >= 0 && at < size && m_text.at(at).isLetterOrNumber();
        };
        bool canOpen = !spaceAt(i + n);
        bool canClose = !spaceAt(i - 1);
        // "_" inside a word (snake_case) is no emphasis.
        if (c == QLatin1Char('_')) {
            canOpen = canOpen && !wordAt(i - 1);
            canClose = canClose && !wordAt(i + n);
        }
        if ((c == QLatin1Char('~') && n != 2) || (!canOpen && !canClose)) {
            appendText(i, n);
            return i + n;
        }
        const qsizetype node = append({-1, -1, i, n});
        const qsizetype index = qsizetype(m_delimiters.size());
        m_delimiters.push_back({m_lastDelimiter, -1, node, c, canOpen, canClose});
        m_delimiters[size_t(m_lastDelimiter)].next = index;
        m_lastDelimiter = index;
        return i + n;
    }

    void removeDelimiter(qsizetype d)
    {
        const Delimiter& del = m_delimiters[size_t(d)];
        m_delimiters[size_t(del.prev)].next = del.next;
        if (del.next >= 0)
            m_delimiters[size_t(del.next)].prev = del.prev;
        else
            m_lastDelimiter = del.prev;
    }

    void dropDelimitersAbove(qsizetype bottom)
    {
        m_delimiters[size_t(bottom)].next = -1;
        m_lastDelimiter = bottom;
    }

    qsizetype lengthOf(const Delimiter& d) const { return m_nodes[size_t(d.node)].length; }

    // Matches each closer with the nearest opener of its kind above `bottom`. A closer that
    // finds none raises the floor of later searches for that kind to itself. Delimiters are
    // numbered in text order, so a floor holds even when the run it names is gone.
    void processEmphasis(qsizetype bottom)
    {
        qsizetype floors[3] = {bottom, bottom, bottom};
        qsizetype closer = m_delimiters[size_t(bottom)].next;
        while (closer >= 0) {
            const Delimiter& c = m_delimiters[size_t(closer)];
            if (!c.canClose) {
                closer = c.next;
                continue;
            }
            const int kind = kindOf(c.ch);
            qsizetype opener = c.prev;
            while (opener > floors[kind]) {
                const Delimiter& o = m_delimiters[size_t(opener)];
                if (o.ch == c.ch && o.canOpen && (kind != 2 || lengthOf(o) >= 2))
                    break;
                opener = o.prev;
            }
            if (opener <= floors[kind]) {
                floors[kind] = std::max(floors[kind], c.prev);
                const qsizetype next = c.next;
                if (!c.canOpen)
                    removeDelimiter(closer);
                closer = next;
                continue;
            }
            closer = match(opener, closer);
        }
    }

    // Wraps what lies between the two runs in a tag, taking the used characters from the
    // inner ends; the next closer to look at.
    qsizetype match(qsizetype opener, qsizetype closer)
    {
        Delimiter& o = m_delimiters[size_t(opener)];
        Delimiter& c = m_delimiters[size_t(closer)];
        const qsizetype used = (lengthOf(o) >= 2 && lengthOf(c) >= 2) ? 2 : 1;
        const bool strike = c.ch == QLatin1Char('~');
        m_nodes[size_t(o.node)].length -= used;
        m_nodes[size_t(c.node)].from += used;
        m_nodes[size_t(c.node)].length -= used;
        insertAfter(o.node, strike      ? QStringLiteral("<s>")
                            : used == 2 ? QStringLiteral("<b>")
                                        : QStringLiteral("<i>"));
        insertBefore(c.node, strike      ? QStringLiteral("</s>")
                             : used == 2 ? QStringLiteral("</b>")
                                         : QStringLiteral("</i>"));
        // Runs between the two can no longer match anything: they stay as text.
        o.next = closer;
        c.prev = opener;
        if (lengthOf(o) == 0)
            removeDelimiter(opener);
        if (lengthOf(c) > 0)
            return closer;
        const qsizetype next = c.next;
        removeDelimiter(closer);
        return next;
    }

    QString output() const
    {
        QString out;
        out.reserve(m_text.size() + m_text.size() / 4 + 64);
        for (qsizetype n = m_nodes.front().next; n >= 0; n = m_nodes[size_t(n)].next) {
            const Node& node = m_nodes[size_t(n)];
            if (node.html >= 0)
                out += m_html[size_t(node.html)];
            appendEscaped(out, QStringView(m_text).mid(node.from, node.length));
        }
        return out;
    }

    struct Backticks
    {
        std::vector<qsizetype> starts;
        size_t cursor = 0;
    };

    const QString& m_text;
    // Both lists start with a sentinel at index 0.
    std::vector<Node> m_nodes;
    std::vector<Delimiter> m_delimiters;
    std::vector<Bracket> m_brackets;
    std::vector<QString> m_html;
    qsizetype m_closeParen = -1;
    QHash<qsizetype, Backticks> m_backticks;
    qsizetype m_tail = 0;
    qsizetype m_textNode = -1;
    qsizetype m_lastDelimiter = 0;
    // Brackets below this depth of the stack can no longer make a link.
    qsizetype m_activeBrackets = 0;
};

} // namespace

QString toRichText(const QString& markdown)
{
    return QStringLiteral("<span style=\"white-space:pre-wrap\">") + Renderer(markdown).render() +
           QStringLiteral("</span>");
}

} // namespace ovra::inlineMarkdown
