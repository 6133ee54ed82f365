#include "ReminderParser.h"

#include "Clock.h"
#include "Text.h"

#include <algorithm>

namespace ovra {
namespace {

constexpr auto kOptions =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

// Sunday 1 to Saturday 7, as the weekday rows count.
int sundayFirstWeekday(const QDate& date)
{
    return date.dayOfWeek() % 7 + 1;
}

QString trimmed(QString s, const QString& characters)
{
    qsizetype start = 0;
    qsizetype end = s.size();
    while (start < end && characters.contains(s.at(start)))
        ++start;
    while (end > start && characters.contains(s.at(end - 1)))
        --end;
    return s.mid(start, end - start);
}

} // namespace

ReminderParser::ReminderParser(const Clock& clock) : m_clock(clock)
{
    for (const char* p : {"remind me to", "remind me", "reminder", "alert me", "notify me",
                          "ping me", "let me know"})
        m_triggerPhrases.append(phrase(p));
    for (const char* p : {"later", "soon", "sometime", "when i have time", "eventually"})
        m_vaguePhrases.append(phrase(p));
    for (const char* p : {"cancel", "renew", "call", "email", "check", "review", "follow up",
                          "expense", "submit", "send"})
        m_actionVerbs.append(phrase(p));
    // A clock time stands on its own: never inside a word ("chat 5") or a longer number.
    m_timePatterns = {
        QRegularExpression(QStringLiteral(R"(\bat (\d{1,2})(?::(\d{2}))?(?!\d)\s*(am|pm)?\b)"),
                           kOptions),
        QRegularExpression(QStringLiteral(R"(\b(\d{1,2})(?::(\d{2}))?\s*(am|pm)\b)"), kOptions),
    };
    buildRelativeRows();
}

QRegularExpression ReminderParser::phrase(const char* text)
{
    return QRegularExpression(QStringLiteral("(?<!\\w)") +
                                  QRegularExpression::escape(QString::fromLatin1(text)) +
                                  QStringLiteral("(?!\\w)"),
                              kOptions);
}

// Longer phrases stand before the shorter ones they contain, so the longer one matches.
void ReminderParser::buildRelativeRows()
{
    const auto after = [](qint64 seconds) {
        return [seconds](const QDateTime& now) { return now.addSecs(seconds); };
    };
    const auto week = [this](const QDateTime& now) { return m_clock.addDays(now, 7); };
    const auto today = [this](int h) {
        return [this, h](const QDateTime& now) { return todayAt(now, h); };
    };
    const auto tomorrow = [this](int h) {
        return [this, h](const QDateTime& now) { return tomorrowAt(now, h); };
    };
    const auto weekday = [this](int w) {
        return [this, w](const QDateTime& now) { return nextWeekday(now, w); };
    };
    const auto later = [this](const QDateTime& now) { return laterToday(now); };
    const auto eod = [this](const QDateTime& now) { return endOfDay(now); };
    const auto row = [this](const char* text, Resolve resolve, bool takesClockTime = false) {
        m_relativeRows.append({phrase(text), std::move(resolve), takesClockTime});
    };
    row("in an hour", after(3600));
    row("in 1 hour", after(3600));
    row("in one hour", after(3600));
    row("in 2 hours", after(2 * 3600));
    row("in two hours", after(2 * 3600));
    row("in 3 hours", after(3 * 3600));
    row("in three hours", after(3 * 3600));
    row("in 30 minutes", after(30 * 60));
    row("in thirty minutes", after(30 * 60));
    row("in 15 minutes", after(15 * 60));
    row("later today", later);
    row("this evening", today(18));
    row("this afternoon", today(14));
    row("tonight", today(20));
    row("tomorrow morning", tomorrow(9));
    row("tomorrow afternoon", tomorrow(14));
    row("tomorrow evening", tomorrow(18));
    row("tomorrow", tomorrow(9), true);
    row("next week", week);
    row("in a week", week);
    row("monday", weekday(2), true);
    row("tuesday", weekday(3), true);
    row("wednesday", weekday(4), true);
    row("thursday", weekday(5), true);
    row("friday", weekday(6), true);
    row("saturday", weekday(7), true);
    row("sunday", weekday(1), true);
    row("end of day", eod);
    row("eod", eod);
    row("before it renews", tomorrow(9));
    row("before renewal", tomorrow(9));
}

bool ReminderParser::containsAny(const QString& lowered, const QList<QRegularExpression>& phrases)
{
    return std::any_of(phrases.begin(), phrases.end(),
                       [&](const QRegularExpression& p) { return p.match(lowered).hasMatch(); });
}

bool ReminderParser::hasReminderIntent(const QString& text) const
{
    return containsAny(text.toLower(), m_triggerPhrases);
}

ReminderParseResult ReminderParser::parse(const QString& text) const
{
    const QString lowered = text.toLower();
    const bool hasTrigger = containsAny(lowered, m_triggerPhrases);
    if (!hasTrigger && !containsActionWithTime(lowered))
        return {};
    const std::optional<QDateTime> time = resolveTriggerTime(lowered);
    const QString summary = extractIntentSummary(text);
    if (time) {
        if (*time < m_clock.now())
            return {true, std::nullopt, summary, true, kPassedPrompt};
        return {true, time, summary, false, std::nullopt};
    }
    if (hasTrigger || containsAny(lowered, m_vaguePhrases))
        return {true, std::nullopt, summary, true, kWhenPrompt};
    return {};
}

bool ReminderParser::containsActionWithTime(const QString& lowered) const
{
    if (!containsAny(lowered, m_actionVerbs))
        return false;
    return std::any_of(m_relativeRows.begin(), m_relativeRows.end(),
                       [&](const RelativeRow& r) { return r.phrase.match(lowered).hasMatch(); });
}

std::optional<QDateTime> ReminderParser::resolveTriggerTime(const QString& lowered) const
{
    const QDateTime now = m_clock.now();
    for (const RelativeRow& row : m_relativeRows) {
        if (!row.phrase.match(lowered).hasMatch())
            continue;
        const QDateTime day = row.resolve(now);
        if (row.takesClockTime) {
            if (const std::optional<QTime> clockTime = explicitClockTime(lowered))
                return m_clock.at(m_clock.local(day).date(), *clockTime);
        }
        return day;
    }
    return parseExplicitTime(lowered);
}

std::optional<QTime> ReminderParser::explicitClockTime(const QString& lowered) const
{
    for (const QRegularExpression& pattern : m_timePatterns) {
        const QRegularExpressionMatch m = pattern.match(lowered);
        if (!m.hasMatch())
            continue;
        bool ok = false;
        int hour = m.captured(1).toInt(&ok);
        if (!ok)
            continue;
        const int minute = m.hasCaptured(2) ? m.captured(2).toInt() : 0;
        // "at 45" or "25pm" is no time of day: refused, not rolled over into the next hours.
        if (hour > 23 || minute > 59)
            continue;
        const QString period = m.captured(3).toLower();
        if (period.isEmpty()) {
            if (hour <= 6)
                hour += 12;
        } else if (period == QLatin1String("pm")) {
            if (hour < 12)
                hour += 12;
        } else if (hour == 12) {
            hour = 0;
        }
        return QTime(hour, minute);
    }
    return std::nullopt;
}

std::optional<QDateTime> ReminderParser::parseExplicitTime(const QString& lowered) const
{
    const std::optional<QTime> time = explicitClockTime(lowered);
    if (!time)
        return std::nullopt;
    const QDateTime now = m_clock.now();
    const QDate today = m_clock.local(now).date();
    const QDateTime at = m_clock.at(today, *time);
    return at < now ? m_clock.at(today.addDays(1), *time) : at;
}

QString ReminderParser::extractIntentSummary(const QString& text) const
{
    QString s = text;
    for (const QRegularExpression& p : m_triggerPhrases)
        s.remove(p);
    for (const RelativeRow& r : m_relativeRows)
        s.remove(r.phrase);
    s = s.trimmed();
    s = trimmed(s, QStringLiteral("\u2014-\u2013"));
    s = s.trimmed();
    if (s.isEmpty())
        return kFallbackSummary;
    const qsizetype firstLength = s.at(0).isHighSurrogate() && s.size() > 1 ? 2 : 1;
    s = s.left(firstLength).toUpper() + s.mid(firstLength);
    return text::shortened(s, kSummaryLimit);
}

QDateTime ReminderParser::todayAt(const QDateTime& now, int hour) const
{
    const QDate today = m_clock.local(now).date();
    const QDateTime at = m_clock.at(today, QTime(hour, 0));
    return at < now ? m_clock.at(today.addDays(1), QTime(hour, 0)) : at;
}

QDateTime ReminderParser::tomorrowAt(const QDateTime& now, int hour) const
{
    return m_clock.at(m_clock.local(now).date().addDays(1), QTime(hour, 0));
}

QDateTime ReminderParser::laterToday(const QDateTime& now) const
{
    const int hour = m_clock.local(now).time().hour();
    if (hour <= 16)
        return m_clock.at(m_clock.local(now).date(), QTime(17, 0));
    if (hour <= 19)
        return m_clock.at(m_clock.local(now).date(), QTime(20, 0));
    return tomorrowAt(now, 9);
}

QDateTime ReminderParser::nextWeekday(const QDateTime& now, int weekday) const
{
    const QDate today = m_clock.local(now).date();
    int days = weekday - sundayFirstWeekday(today);
    if (days <= 0)
        days += 7;
    return m_clock.at(today.addDays(days), QTime(9, 0));
}

QDateTime ReminderParser::endOfDay(const QDateTime& now) const
{
    const QDate today = m_clock.local(now).date();
    if (m_clock.local(now).time().hour() <= 16)
        return m_clock.at(today, QTime(17, 0));
    return m_clock.at(today.addDays(1), QTime(17, 0));
}

} // namespace ovra
