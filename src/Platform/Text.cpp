#include "Text.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <cstdlib>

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

QString shortened(const QString& s, int limit)
{
    if (graphemeCount(s) <= limit)
        return s;
    return graphemePrefix(s, limit - 3) + QStringLiteral("...");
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

QString mediumDate(const QDate& date, const QLocale& locale)
{
    // Qt has no medium style; the long one without its weekday and with short month names is
    // what the medium style is in most locales.
    static const QRegularExpression weekday(
        QStringLiteral("^dddd[\\s,\u060c]*|[\\s,\u060c]*dddd$"));
    QString format = locale.dateFormat(QLocale::LongFormat).remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(date, format);
}

QString relativeTime(const QDateTime& when, const QDateTime& now, bool abbreviated)
{
    struct Unit
    {
        qint64 seconds;
        const char* singular;
        const char* plural;
        const char* abbreviation; // nullptr: spelled out
    };
    static constexpr Unit kUnits[] = {
        {365 * 86400, "year", "years", "yr."}, {30 * 86400, "month", "months", "mo."},
        {7 * 86400, "week", "weeks", "wk."},   {86400, "day", "days", nullptr},
        {3600, "hour", "hours", "hr."},        {60, "minute", "minutes", "min."},
        {1, "second", "seconds", "sec."},
    };
    const qint64 delta = now.secsTo(when);
    const qint64 magnitude = std::llabs(delta);
    const Unit* unit = &kUnits[std::size(kUnits) - 1];
    for (const Unit& u : kUnits) {
        if (magnitude >= u.seconds) {
            unit = &u;
            break;
        }
    }
    const qint64 count = magnitude / unit->seconds;
    const char* name = abbreviated && unit->abbreviation ? unit->abbreviation
                       : count == 1                      ? unit->singular
                                                         : unit->plural;
    const QString amount = QString::number(count) + QLatin1Char(' ') + QLatin1String(name);
    return delta > 0 ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago");
}

} // namespace ovra::text
