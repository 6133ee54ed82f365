#pragma once

#include "ICalendarTimeBasis.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <libical/ical.h>

namespace ovra {

/// What one file's query may still spend on expanding rules: the last guard against hostile
/// rules (every second, or never matching), which ordinary calendars never reach. It counts
/// steps, not time, so that the load of the machine never changes what a query returns.
struct ExpansionLimits
{
    int occurrencesLeft = 5000;
    qint64 stepsLeft = 1'000'000;
    bool warned = false;

    /// True, and logged once, when the query has spent its occurrences or steps.
    bool spent();
};

/// A point that the walk of a counted rule passed: an occurrence and how many came before it.
struct RulePosition
{
    icaltimetype at;
    int index = 0;
};

/// Positions of counted rules, by RRULE property, kept while the file stays parsed so that
/// the next query starts near its window.
struct RulePositions
{
    QHash<const void*, QList<RulePosition>> byRule;
};

/// One RRULE of an event. Plain rules (a frequency of a day or more and an interval, nothing
/// that filters or adds dates) are computed directly near the window; other rules are handed
/// to libical started near the window, or, when counted, from the latest known position.
class RecurrenceRule
{
public:
    RecurrenceRule(const icalrecurrencetype& rule, const icaltimetype& first,
                   const ICalendarTimeBasis& basis);

    /// Appends the occurrence starts in [from, until) to `starts`.
    void expand(const QDateTime& from, const QDateTime& until, QList<QDateTime>& starts,
                ExpansionLimits& limits, QList<RulePosition>& positions) const;

private:
    bool isPlain() const;
    /// Whether `t` (a wall-clock time of the rule's frame) comes after the rule's UNTIL.
    bool isPastUntil(const icaltimetype& t) const;
    void expandPlain(const QDateTime& from, const QDateTime& until, QList<QDateTime>& starts,
                     ExpansionLimits& limits) const;
    void expandSubDaily(const QDateTime& from, const QDateTime& until, QList<QDateTime>& starts,
                        ExpansionLimits& limits) const;
    void expandCounted(const QDateTime& from, const QDateTime& until, QList<QDateTime>& starts,
                       ExpansionLimits& limits, QList<RulePosition>& positions) const;
    void expandFromNear(const QDateTime& from, const QDateTime& until, QList<QDateTime>& starts,
                        ExpansionLimits& limits) const;
    /// Steps `it` on, taking its occurrences in [from, until) into `starts`, until `until`, the
    /// rule's allowance `ruleLeft` or the query's limits end the walk.
    void walk(icalrecur_iterator* it, const QDateTime& from, const QDateTime& until,
              QList<QDateTime>& starts, ExpansionLimits& limits, int& ruleLeft) const;
    /// `from` in the rule's wall-clock frame, a little early for a daylight-saving change.
    icaltimetype nearWall(const QDateTime& from) const;
    /// The rule with UNTIL at most `until` (plus an hour), in the rule's own frame.
    icalrecurrencetype boundedBy(const QDateTime& until) const;

    icalrecurrencetype m_rule;
    icaltimetype m_first;
    const ICalendarTimeBasis& m_basis;
};

} // namespace ovra
