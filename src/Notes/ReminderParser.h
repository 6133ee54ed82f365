#pragma once

#include "ReminderParseResult.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <QTime>
#include <functional>

namespace ovra {

class Clock;

/// Reads a plain-English note: whether it asks for a reminder, when, and about what. Phrases
/// match whole words only, without regard to case. Never fails; keeps no state besides its
/// tables. GUI thread only.
class ReminderParser
{
public:
    static inline const QString kWhenPrompt = QStringLiteral("When should I remind you?");
    static inline const QString kPassedPrompt =
        QStringLiteral("That time has passed. When should I remind you?");
    static inline const QString kFallbackSummary = QStringLiteral("Check this");
    static constexpr int kSummaryLimit = 100;

    explicit ReminderParser(const Clock& clock);

    /// The text holds a trigger phrase ("remind me", "ping me"...); action verbs do not count.
    bool hasReminderIntent(const QString& text) const;
    ReminderParseResult parse(const QString& text) const;

    /// The steps of parse(), over the lower-cased text.
    bool containsActionWithTime(const QString& lowered) const;
    std::optional<QDateTime> resolveTriggerTime(const QString& lowered) const;
    /// A clock time in the text, today, or tomorrow when today's has passed.
    std::optional<QDateTime> parseExplicitTime(const QString& lowered) const;
    /// The note without its trigger and time phrases, trimmed, capitalised and cut to 100
    /// characters; "Check this" when nothing is left.
    QString extractIntentSummary(const QString& text) const;

private:
    using Resolve = std::function<QDateTime(const QDateTime& now)>;
    struct RelativeRow
    {
        QRegularExpression phrase;
        Resolve resolve;
        /// A day word: a clock time in the same note sets the time on that day.
        bool takesClockTime = false;
    };

    /// Matches `text` as whole words, without regard to case.
    static QRegularExpression phrase(const char* text);
    static bool containsAny(const QString& lowered, const QList<QRegularExpression>& phrases);
    void buildRelativeRows();
    /// The first clock time that reads as a real time of day.
    std::optional<QTime> explicitClockTime(const QString& lowered) const;
    QDateTime todayAt(const QDateTime& now, int hour) const;
    QDateTime tomorrowAt(const QDateTime& now, int hour) const;
    QDateTime laterToday(const QDateTime& now) const;
    QDateTime nextWeekday(const QDateTime& now, int weekday) const;
    QDateTime endOfDay(const QDateTime& now) const;

    const Clock& m_clock;
    QList<QRegularExpression> m_triggerPhrases;
    QList<RelativeRow> m_relativeRows;
    QList<QRegularExpression> m_vaguePhrases;
    QList<QRegularExpression> m_actionVerbs;
    QList<QRegularExpression> m_timePatterns;
};

} // namespace ovra
