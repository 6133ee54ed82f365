#include "RecurrenceRule.h"

#include "Log.h"

#include <algorithm>
#include <optional>

namespace ovra {
namespace {

/// Occurrences of one rule in one query.
constexpr int kMaxOccurrencesPerRule = 1000;
/// Rule steps libical walks in one call: a sub-daily rule is expanded in slices of this many
/// steps, a counted rule no further than this from where it starts.
constexpr qint64 kMaxStepsPerCall = 20000;
/// Positions kept per counted rule.
constexpr qsizetype kMaxPositions = 16;

/// Seconds between two occurrences of a sub-daily rule; 0 for daily and longer ones.
qint64 stepSeconds(const icalrecurrencetype& rule)
{
    const qint64 interval = std::max<qint64>(1, rule.interval);
    switch (rule.freq) {
    case ICAL_SECONDLY_RECURRENCE:
        return interval;
    case ICAL_MINUTELY_RECURRENCE:
        return interval * 60;
    case ICAL_HOURLY_RECURRENCE:
        return interval * 3600;
    default:
        return 0;
    }
}

/// The wall-clock fields of `t` counted as if UTC: libical steps sub-daily rules on them.
qint64 wallSeconds(const icaltimetype& t)
{
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second),
                     QTimeZone::utc())
        .toSecsSinceEpoch();
}

icaltimetype shifted(icaltimetype t, qint64 seconds)
{
    icaltime_adjust(&t, static_cast<int>(seconds / 86400), 0, 0, static_cast<int>(seconds % 86400));
    return t;
}

QDate dateOf(const icaltimetype& t)
{
    return QDate(t.year, t.month, t.day);
}

/// Entries of one of the rule's BY lists.
int entries(const short* list, int size)
{
    int n = 0;
    while (n < size && list[n] != ICAL_RECURRENCE_ARRAY_MAX)
        ++n;
    return n;
}

void remember(QList<RulePosition>& positions, const RulePosition& position)
{
    if (positions.size() >= kMaxPositions)
        positions.removeFirst();
    positions.append(position);
    std::sort(positions.begin(), positions.end(),
              [](const RulePosition& a, const RulePosition& b) { return a.index < b.index; });
}

} // namespace

bool ExpansionLimits::spent()
{
    const bool out = occurrencesLeft <= 0 || stepsLeft <= 0;
    if (out && !warned) {
        warned = true;
        log::warning(QStringLiteral("ICalendarFile"),
                     QStringLiteral("recurring events cut short: occurrence or step limit"));
    }
    return out;
}

RecurrenceRule::RecurrenceRule(const icalrecurrencetype& rule, const icaltimetype& first,
                               const ICalendarTimeBasis& basis)
    : m_rule(rule), m_first(icaltime_normalize(first)), m_basis(basis)
{
    // A start whose month or day does not exist (month 00, day 50) is read as libical rolls it
    // over; as it stood, it had no place on the calendar and the walk could not skip to the
    // window, stepping from it hour by hour to the query's limit.
    // UNTIL in UTC is compared with the wall-clock times of a zoned or floating start: it
    // becomes a wall-clock time of the start's zone first.
    icaltimetype& until = m_rule.until;
    if (!icaltime_is_null_time(until) && !until.is_date && !first.is_date &&
        icaltime_is_utc(until) && !icaltime_is_utc(first)) {
        const QDateTime at(dateOf(until), QTime(until.hour, until.minute, until.second),
                           QTimeZone::utc());
        until = basis.toIcal(at, first);
    }
}

void RecurrenceRule::expand(const QDateTime& from, const QDateTime& until, QList<QDateTime>& starts,
                            ExpansionLimits& limits, QList<RulePosition>& positions) const
{
    if (isPlain())
        expandPlain(from, until, starts, limits);
    else if (m_rule.count > 0)
        expandCounted(from, until, starts, limits, positions);
    else if (stepSeconds(m_rule) > 0)
        expandSubDaily(from, until, starts, limits);
    else
        expandFromNear(from, until, starts, limits);
}

bool RecurrenceRule::isPlain() const
{
    const icalrecurrencetype& r = m_rule;
    if (r.freq < ICAL_DAILY_RECURRENCE || r.freq > ICAL_YEARLY_RECURRENCE)
        return false;
    if ((r.rscale != nullptr && *r.rscale != '\0') ||
        entries(r.by_second, ICAL_BY_SECOND_SIZE) + entries(r.by_minute, ICAL_BY_MINUTE_SIZE) +
                entries(r.by_hour, ICAL_BY_HOUR_SIZE) +
                entries(r.by_year_day, ICAL_BY_YEARDAY_SIZE) +
                entries(r.by_week_no, ICAL_BY_WEEKNO_SIZE) +
                entries(r.by_set_pos, ICAL_BY_SETPOS_SIZE) >
            0)
        return false;
    if (!icaltime_is_null_time(r.until) && r.until.is_date != m_first.is_date)
        return false;
    // BY parts that only restate the start, as many programs write them, change nothing.
    const int days = entries(r.by_day, ICAL_BY_DAY_SIZE);
    if (days > 0 && (r.freq != ICAL_WEEKLY_RECURRENCE || days > 1 ||
                     icalrecurrencetype_day_position(r.by_day[0]) != 0 ||
                     static_cast<int>(icalrecurrencetype_day_day_of_week(r.by_day[0])) !=
                         icaltime_day_of_week(m_first)))
        return false;
    const int monthDays = entries(r.by_month_day, ICAL_BY_MONTHDAY_SIZE);
    if (monthDays > 0 &&
        (r.freq < ICAL_MONTHLY_RECURRENCE || monthDays > 1 || r.by_month_day[0] != m_first.day))
        return false;
    const int months = entries(r.by_month, ICAL_BY_MONTH_SIZE);
    if (months > 0 &&
        (r.freq != ICAL_YEARLY_RECURRENCE || months > 1 || r.by_month[0] != m_first.month))
        return false;
    // Dates a month or year lacks are skipped and not counted; counting them is left to libical.
    const bool sometimesMissing =
        (r.freq == ICAL_MONTHLY_RECURRENCE && m_first.day > 28) ||
        (r.freq == ICAL_YEARLY_RECURRENCE && m_first.month == 2 && m_first.day == 29);
    return !(sometimesMissing && r.count > 0);
}

bool RecurrenceRule::isPastUntil(const icaltimetype& t) const
{
    const icaltimetype& until = m_rule.until;
    if (icaltime_is_null_time(until))
        return false;
    if (until.is_date || t.is_date)
        return dateOf(t) > dateOf(until);
    return icaltime_compare(t, until) > 0;
}

void RecurrenceRule::expandPlain(const QDateTime& from, const QDateTime& until,
                                 QList<QDateTime>& starts, ExpansionLimits& limits) const
{
    const QDate firstDate = dateOf(m_first);
    const qint64 interval = std::max<qint64>(1, m_rule.interval);
    const bool inMonths = m_rule.freq >= ICAL_MONTHLY_RECURRENCE;
    const qint64 step = m_rule.freq == ICAL_DAILY_RECURRENCE     ? interval
                        : m_rule.freq == ICAL_WEEKLY_RECURRENCE  ? 7 * interval
                        : m_rule.freq == ICAL_MONTHLY_RECURRENCE ? interval
                                                                 : 12 * interval;
    // The last period that starts on or before the window (a day early for any zone).
    const QDate near = dateOf(nearWall(from)).addDays(-1);
    const qint64 firstMonth = qint64(firstDate.year()) * 12 + firstDate.month() - 1;
    qint64 k = 0;
    if (near > firstDate) {
        const qint64 behind = inMonths ? qint64(near.year()) * 12 + near.month() - 1 - firstMonth
                                       : firstDate.daysTo(near);
        k = behind / step;
    }
    // Dates outside [near, last] cannot be in the window: no instant is computed for them.
    const QDate last = dateOf(m_basis.toIcal(until, m_first)).addDays(2);
    int ruleLeft = kMaxOccurrencesPerRule;
    for (;; ++k) {
        if ((m_rule.count > 0 && k >= m_rule.count) || ruleLeft <= 0 || limits.spent())
            return;
        --limits.stepsLeft;
        QDate date;
        if (inMonths) {
            const qint64 month = firstMonth + k * step;
            const int year = static_cast<int>(month / 12);
            if (QDate(year, static_cast<int>(month % 12) + 1, 1) > last)
                return;
            date = QDate(year, static_cast<int>(month % 12) + 1, firstDate.day());
            if (!date.isValid())
                continue;
        } else {
            date = firstDate.addDays(k * step);
            if (date > last)
                return;
        }
        if (date <= near)
            continue;
        icaltimetype t = m_first;
        t.year = date.year();
        t.month = date.month();
        t.day = date.day();
        if (isPastUntil(t))
            return;
        const QDateTime at = m_basis.toDateTime(t);
        if (at >= until)
            return;
        if (at < from)
            continue;
        starts.append(at);
        --ruleLeft;
        --limits.occurrencesLeft;
    }
}

icaltimetype RecurrenceRule::nearWall(const QDateTime& from) const
{
    // Wall time may be off by a daylight-saving change; earlier starts are skipped later.
    icaltimetype near = shifted(m_basis.toIcal(from, m_first), -3 * 3600);
    if (m_first.is_date) {
        near.is_date = 1;
        near.hour = near.minute = near.second = 0;
    }
    return near;
}

icalrecurrencetype RecurrenceRule::boundedBy(const QDateTime& until) const
{
    icalrecurrencetype rule = m_rule;
    icaltimetype limit = m_basis.toIcal(until.addSecs(3600), m_first);
    if (m_first.is_date) {
        limit = shifted(limit, 86400);
        limit.is_date = 1;
        limit.hour = limit.minute = limit.second = 0;
    }
    if (icaltime_is_null_time(rule.until) || icaltime_compare(rule.until, limit) > 0)
        rule.until = limit;
    return rule;
}

void RecurrenceRule::walk(icalrecur_iterator* it, const QDateTime& from, const QDateTime& until,
                          QList<QDateTime>& starts, ExpansionLimits& limits, int& ruleLeft) const
{
    for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t);
         t = icalrecur_iterator_next(it)) {
        if (ruleLeft <= 0 || limits.spent())
            break;
        --limits.stepsLeft;
        const QDateTime at = m_basis.toDateTime(t);
        if (at >= until)
            break;
        if (at < from)
            continue;
        starts.append(at);
        --ruleLeft;
        --limits.occurrencesLeft;
    }
}

void RecurrenceRule::expandFromNear(const QDateTime& from, const QDateTime& until,
                                    QList<QDateTime>& starts, ExpansionLimits& limits) const
{
    icalrecur_iterator* it = icalrecur_iterator_new(boundedBy(until), m_first);
    if (it == nullptr)
        return;
    icalrecur_iterator_set_start(it, nearWall(from));
    int ruleLeft = kMaxOccurrencesPerRule;
    walk(it, from, until, starts, limits, ruleLeft);
    icalrecur_iterator_free(it);
}

void RecurrenceRule::expandSubDaily(const QDateTime& from, const QDateTime& until,
                                    QList<QDateTime>& starts, ExpansionLimits& limits) const
{
    const icalrecurrencetype rule = boundedBy(until);
    const qint64 step = stepSeconds(rule);
    // libical keeps the phase of sub-daily rules only from their start: start on a step.
    icaltimetype sliceStart = m_first;
    const qint64 behind = wallSeconds(nearWall(from)) - wallSeconds(m_first);
    if (behind > 0 && !m_first.is_date)
        sliceStart = shifted(m_first, behind / step * step);
    int ruleLeft = kMaxOccurrencesPerRule;
    for (;;) {
        icalrecurrencetype slice = rule;
        bool lastSlice = true;
        const icaltimetype sliceEnd = shifted(sliceStart, step * kMaxStepsPerCall - 1);
        if (icaltime_compare(sliceEnd, rule.until) < 0) {
            slice.until = sliceEnd;
            lastSlice = false;
        }
        icalrecur_iterator* it = icalrecur_iterator_new(slice, sliceStart);
        if (it == nullptr)
            return;
        walk(it, from, until, starts, limits, ruleLeft);
        icalrecur_iterator_free(it);
        if (lastSlice || ruleLeft <= 0 || limits.spent())
            return;
        sliceStart = shifted(sliceStart, step * kMaxStepsPerCall);
    }
}

void RecurrenceRule::expandCounted(const QDateTime& from, const QDateTime& until,
                                   QList<QDateTime>& starts, ExpansionLimits& limits,
                                   QList<RulePosition>& positions) const
{
    // A counted rule must be counted from its start, or from a position counted before.
    const icaltimetype near = nearWall(from);
    RulePosition start{m_first, 0};
    for (const RulePosition& p : positions) {
        if (p.index > start.index && icaltime_compare(p.at, near) <= 0)
            start = p;
    }
    icalrecurrencetype rule = boundedBy(until);
    rule.count = m_rule.count - start.index;
    if (const qint64 step = stepSeconds(rule); step > 0) {
        const icaltimetype reach = shifted(start.at, step * kMaxStepsPerCall);
        if (icaltime_compare(reach, rule.until) < 0)
            rule.until = reach;
    }
    icalrecur_iterator* it = icalrecur_iterator_new(rule, start.at);
    if (it == nullptr)
        return;
    std::optional<RulePosition> passed;
    int index = start.index;
    int ruleLeft = kMaxOccurrencesPerRule;
    qint64 steps = 0;
    for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t);
         t = icalrecur_iterator_next(it), ++index) {
        if (ruleLeft <= 0 || limits.spent() || ++steps > kMaxStepsPerCall)
            break;
        --limits.stepsLeft;
        const QDateTime at = m_basis.toDateTime(t);
        if (at >= until)
            break;
        if (icaltime_compare(t, near) <= 0)
            passed = RulePosition{t, index};
        if (at < from)
            continue;
        starts.append(at);
        --ruleLeft;
        --limits.occurrencesLeft;
    }
    icalrecur_iterator_free(it);
    if (passed && passed->index > start.index)
        remember(positions, *passed);
}

} // namespace ovra
