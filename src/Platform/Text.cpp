#include "Text.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace ovra::text {
namespace {

// Each ASCII character but a carriage return (which joins a following line feed) is a
// grapheme of its own, so most texts need no boundary finder.
bool isOneGraphemePerCharacter(const QString& s)
{
    char16_t seen = 0;
    bool carriageReturn = false;
    for (const QChar c : s) {
        seen |= c.unicode();
        carriageReturn |= c == u'\r';
    }
    return seen < 0x80 && !carriageReturn;
}

} // namespace

QString graphemePrefix(const QString& s, int count)
{
    if (count <= 0)
        return {};
    if (isOneGraphemePerCharacter(s))
        return s.left(count);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return s.left(end);
}

int graphemeCount(const QString& s)
{
    if (isOneGraphemePerCharacter(s))
        return int(s.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    int count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

bool nfcEquals(const QString& a, const QString& b)
{
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

namespace {

// Some locales (the C locale among them) write seconds in their short style.
QString withoutSeconds(QString format)
{
    static const QRegularExpression seconds(QStringLiteral("[^Hhmap ]?s+"));
    return format.remove(seconds);
}

} // namespace

QString shortTime(const QTime& time, const QLocale& locale)
{
    return locale.toString(time, withoutSeconds(locale.timeFormat(QLocale::ShortFormat)));
}

QString shortDateTime(const QDateTime& moment, const QLocale& locale)
{
    return locale.toString(moment, withoutSeconds(locale.dateTimeFormat(QLocale::ShortFormat)));
}

} // namespace ovra::text
