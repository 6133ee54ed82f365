#include "FuzzTarget.h"

#include "InlineMarkdown.h"

#include <QStringList>

namespace ovra::fuzz {
namespace {

const QString kOpen = QStringLiteral("<span style=\"white-space:pre-wrap\">");
const QString kClose = QStringLiteral("</span>");

// The name of the tag at `at` ("b", "/b", "a"...), or empty when no known tag starts there.
QString tagAt(const QString& html, qsizetype at)
{
    static const QStringList kTags = {
        QStringLiteral("<b>"),    QStringLiteral("</b>"),    QStringLiteral("<i>"),
        QStringLiteral("</i>"),   QStringLiteral("<s>"),     QStringLiteral("</s>"),
        QStringLiteral("<code>"), QStringLiteral("</code>"), QStringLiteral("</a>")};
    for (const QString& tag : kTags) {
        if (QStringView(html).mid(at).startsWith(tag))
            return tag.mid(1, tag.size() - 2);
    }
    if (QStringView(html).mid(at).startsWith(QLatin1String("<a href=\""))) {
        const qsizetype end = html.indexOf(QLatin1Char('"'), at + 9);
        if (end > 0 && end + 1 < html.size() && html.at(end + 1) == QLatin1Char('>'))
            return QStringLiteral("a");
    }
    return {};
}

} // namespace

// Input: a note as typed, read as UTF-8. The rendering holds only the known tags, properly
// nested, and every other "<" of the note arrives escaped.
void fuzzMarkdown(QByteArrayView input)
{
    const QString text = QString::fromUtf8(input);
    const QString html = inlineMarkdown::toRichText(text);
    require(html.startsWith(kOpen) && html.endsWith(kClose), "the rendering is one span");
    const QString body = html.mid(kOpen.size(), html.size() - kOpen.size() - kClose.size());
    require(body.size() <= 8 * text.size(), "the rendering stays in proportion to the text");
    QStringList open;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body.at(i) == QLatin1Char('>') || body.at(i) == QLatin1Char('"'))
            require(false, "markup characters of the text are escaped");
        if (body.at(i) != QLatin1Char('<'))
            continue;
        const QString tag = tagAt(body, i);
        require(!tag.isEmpty(), "only known tags are written");
        if (tag.startsWith(QLatin1Char('/'))) {
            require(!open.isEmpty() && open.last() == tag.mid(1), "tags close in order");
            open.removeLast();
        } else {
            require(tag != QLatin1String("a") || !open.contains(QLatin1String("a")),
                    "no link inside a link");
            open.append(tag);
        }
        if (tag == QLatin1String("code")) {
            const qsizetype end = body.indexOf(QLatin1String("</code>"), i);
            require(end > 0, "a code span is closed");
            i = end - 1;
        } else {
            i = body.indexOf(QLatin1Char('>'), i);
        }
    }
    require(open.isEmpty(), "every tag is closed");
}

} // namespace ovra::fuzz
