#include "ICalendarFile.h"

#include "Log.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <ctime>
#include <libical/ical.h>

namespace ovra {
namespace {

/// Limits of one query, so that a hostile or careless rule (every second, or never matching)
/// cannot hold the caller: occurrences per event and per file, and the CPU time spent per file.
constexpr int kMaxOccurrencesPerEvent = 1000;
constexpr int kMaxOccurrencesPerFile = 5000;
constexpr qint64 kExpansionBudgetMs = 250;
/// Rule steps libical walks in one call: a sub-daily rule is expanded in slices of this many
/// steps, a rule with COUNT (which must be walked from its start) no further than this.
constexpr qint64 kMaxStepsPerCall = 20000;
/// Nesting deeper than any real calendar (calendar, event, alarm) is refused before parsing.
constexpr int kMaxNesting = 32;

std::optional<QString> optionalText(const char* value)
{
    if (value == nullptr)
        return std::nullopt;
    return QString::fromUtf8(value);
}

/// Components of `kind` at the top level, inside the calendar, or inside each calendar of a file
/// that holds several.
QList<icalcomponent*> componentsOf(icalcomponent* root, icalcomponent_kind kind)
{
    QList<icalcomponent*> out;
    if (icalcomponent_isa(root) == kind) {
        out.append(root);
        return out;
    }
    for (icalcomponent* child = icalcomponent_get_first_component(root, ICAL_ANY_COMPONENT);
         child != nullptr; child = icalcomponent_get_next_component(root, ICAL_ANY_COMPONENT)) {
        if (icalcomponent_isa(child) == kind)
            out.append(child);
        else if (icalcomponent_isa(child) == ICAL_VCALENDAR_COMPONENT)
            out.append(componentsOf(child, kind));
    }
    return out;
}

icaltimetype utcTime(const QDateTime& t)
{
    return icaltime_from_timet_with_zone(static_cast<time_t>(t.toSecsSinceEpoch()), 0,
                                         icaltimezone_get_utc_timezone());
}

/// The system's zone of an IANA or Windows name; invalid when it knows neither.
QTimeZone systemZone(const QByteArray& name)
{
    if (name.isEmpty())
        return {};
    if (QTimeZone zone(name); zone.isValid())
        return zone;
    // An empty id would give the machine's zone.
    const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(name);
    return iana.isEmpty() ? QTimeZone() : QTimeZone(iana);
}

/// How the values of one date-time property become instants: UTC, a named zone, a zone that
/// only the file's VTIMEZONE defines, or floating (the user's zone).
class TimeBasis
{
public:
    TimeBasis(icalproperty* property, icalcomponent* component, const QTimeZone& floating)
        : m_floating(floating), m_zone(floating)
    {
        icalparameter* param =
            property ? icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER) : nullptr;
        if (param == nullptr)
            return;
        const QByteArray tzid = icalparameter_get_tzid(param);
        if (const QTimeZone zone = systemZone(tzid); zone.isValid()) {
            m_zone = zone;
            return;
        }
        // A zone the system does not know by that name: the file's own definition.
        for (icalcomponent* c = component; c != nullptr && m_icalZone == nullptr;
             c = icalcomponent_get_parent(c))
            m_icalZone = icalcomponent_get_timezone(c, tzid.constData());
        if (m_icalZone != nullptr)
            return;
        // libical names its built-in zones "/freeassociation.sourceforge.net/America/New_York".
        for (qsizetype slash = tzid.indexOf('/'); slash >= 0;
             slash = tzid.indexOf('/', slash + 1)) {
            if (const QTimeZone zone = systemZone(tzid.mid(slash + 1)); zone.isValid()) {
                m_zone = zone;
                return;
            }
        }
    }

    QDateTime toDateTime(const icaltimetype& t) const
    {
        const QDate date(t.year, t.month, t.day);
        if (t.is_date)
            return date.startOfDay(m_floating);
        const QTime time(t.hour, t.minute, t.second);
        if (icaltime_is_utc(t))
            return QDateTime(date, time, QTimeZone::utc());
        if (m_icalZone != nullptr) {
            icaltimetype zoned = t;
            zoned.zone = m_icalZone;
            return QDateTime::fromSecsSinceEpoch(icaltime_as_timet_with_zone(zoned, m_icalZone),
                                                 QTimeZone::utc());
        }
        return QDateTime(date, time, m_zone);
    }

    /// `at` as the wall-clock fields of this basis, in the frame of `like` (UTC or local).
    icaltimetype toIcal(const QDateTime& at, const icaltimetype& like) const
    {
        if (icaltime_is_utc(like))
            return utcTime(at);
        if (m_icalZone != nullptr) {
            icaltimetype t = icaltime_convert_to_zone(utcTime(at), m_icalZone);
            t.zone = nullptr;
            return t;
        }
        const QDateTime local = at.toTimeZone(m_zone);
        icaltimetype t = icaltime_null_time();
        t.year = local.date().year();
        t.month = local.date().month();
        t.day = local.date().day();
        t.hour = local.time().hour();
        t.minute = local.time().minute();
        t.second = local.time().second();
        return t;
    }

private:
    QTimeZone m_floating;
    QTimeZone m_zone;
    icaltimezone* m_icalZone = nullptr;
};

std::optional<QDateTime> readTime(icalcomponent* component, icalproperty_kind kind,
                                  const QTimeZone& floating, bool* isDate = nullptr)
{
    icalproperty* property = icalcomponent_get_first_property(component, kind);
    if (property == nullptr)
        return std::nullopt;
    const icaltimetype value = icalvalue_get_datetime(icalproperty_get_value(property));
    if (icaltime_is_null_time(value) || !icaltime_is_valid_time(value))
        return std::nullopt;
    if (isDate != nullptr)
        *isDate = value.is_date != 0;
    return TimeBasis(property, component, floating).toDateTime(value);
}

LocalParticipant::Status participantStatus(icalproperty* attendee)
{
    icalparameter* param = icalproperty_get_first_parameter(attendee, ICAL_PARTSTAT_PARAMETER);
    // An attendee without PARTSTAT has not answered (RFC 5545, 3.2.12).
    if (param == nullptr)
        return LocalParticipant::Status::Pending;
    switch (icalparameter_get_partstat(param)) {
    case ICAL_PARTSTAT_NEEDSACTION:
        return LocalParticipant::Status::Pending;
    case ICAL_PARTSTAT_ACCEPTED:
        return LocalParticipant::Status::Accepted;
    case ICAL_PARTSTAT_DECLINED:
        return LocalParticipant::Status::Declined;
    case ICAL_PARTSTAT_TENTATIVE:
        return LocalParticipant::Status::Tentative;
    case ICAL_PARTSTAT_DELEGATED:
        return LocalParticipant::Status::Delegated;
    case ICAL_PARTSTAT_COMPLETED:
        return LocalParticipant::Status::Completed;
    case ICAL_PARTSTAT_INPROCESS:
        return LocalParticipant::Status::InProcess;
    default:
        return LocalParticipant::Status::Unknown;
    }
}

QString bareAddress(const QString& address)
{
    QString bare = address.trimmed();
    if (bare.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        bare = bare.mid(7);
    return bare;
}

QList<LocalParticipant> attendeesOf(icalcomponent* event, const QStringList& ownAddresses)
{
    QList<LocalParticipant> out;
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY);
         p != nullptr; p = icalcomponent_get_next_property(event, ICAL_ATTENDEE_PROPERTY)) {
        LocalParticipant participant;
        const QString address = QString::fromUtf8(icalproperty_get_attendee(p));
        participant.url = QUrl(address);
        if (icalparameter* cn = icalproperty_get_first_parameter(p, ICAL_CN_PARAMETER)) {
            const QString name = QString::fromUtf8(icalparameter_get_cn(cn));
            if (!name.isEmpty())
                participant.name = name;
        }
        participant.status = participantStatus(p);
        const QString bare = bareAddress(address);
        participant.isCurrentUser =
            !bare.isEmpty() &&
            std::any_of(ownAddresses.begin(), ownAddresses.end(), [&](const QString& own) {
                return bareAddress(own).compare(bare, Qt::CaseInsensitive) == 0;
            });
        out.append(participant);
    }
    return out;
}

bool isCancelled(icalcomponent* component)
{
    return icalcomponent_get_status(component) == ICAL_STATUS_CANCELLED;
}

bool hasRecurrenceId(icalcomponent* component)
{
    return icalcomponent_get_first_property(component, ICAL_RECURRENCEID_PROPERTY) != nullptr;
}

/// "20261214" for a date, "20261214T090000Z" for a moment: the occurrence part of an identifier.
QString occurrenceTag(const QDateTime& originalStart, bool isDate)
{
    return isDate ? originalStart.date().toString(QStringLiteral("yyyyMMdd"))
                  : originalStart.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

/// Start, length and kind of an event as its DTSTART, DTEND or DURATION give them.
struct EventShape
{
    QDateTime start;
    bool isAllDay = false;
    qint64 seconds = 0;
    int days = 0;

    static std::optional<EventShape> of(icalcomponent* event, const QTimeZone& floating)
    {
        EventShape shape;
        const auto start = readTime(event, ICAL_DTSTART_PROPERTY, floating, &shape.isAllDay);
        if (!start)
            return std::nullopt;
        shape.start = *start;
        bool endIsDate = false;
        const auto end = readTime(event, ICAL_DTEND_PROPERTY, floating, &endIsDate);
        icalproperty* duration = icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY);
        if (end) {
            shape.seconds = std::max<qint64>(0, start->secsTo(*end));
            shape.days = static_cast<int>(start->date().daysTo(end->date()));
        } else if (duration != nullptr) {
            shape.seconds =
                std::max(0, icaldurationtype_as_int(icalproperty_get_duration(duration)));
            shape.days = static_cast<int>(shape.seconds / 86400);
        }
        if (shape.isAllDay)
            shape.days = std::max(1, shape.days);
        return shape;
    }

    QDateTime endFor(const QDateTime& occurrenceStart, const QTimeZone& floating) const
    {
        return isAllDay ? occurrenceStart.date().addDays(days).startOfDay(floating)
                        : occurrenceStart.addSecs(seconds);
    }
};

bool overlaps(const QDateTime& start, const QDateTime& end, const QDateTime& windowStart,
              const QDateTime& windowEnd)
{
    if (start >= windowEnd)
        return false;
    return start == end ? start >= windowStart : end > windowStart;
}

/// CPU time the calling thread has used. The budget counts this rather than wall time: on a busy
/// machine a thread that waits for a core would otherwise cut short a file that is not hostile.
qint64 threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

/// What one file's query may still spend on expanding rules.
struct ExpansionBudget
{
    const qint64 startedAt = threadCpuMs();
    int occurrencesLeft = kMaxOccurrencesPerFile;
    bool warned = false;

    bool spent()
    {
        const bool out = occurrencesLeft <= 0 || threadCpuMs() - startedAt > kExpansionBudgetMs;
        if (out && !warned) {
            warned = true;
            log::warning(QStringLiteral("ICalendarFile"),
                         QStringLiteral("recurring events cut short: occurrence or time limit"));
        }
        return out;
    }
};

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

/// Appends the starts of one RRULE in [from, until) to `starts`. libical walks a rule from its
/// first date; here it starts near `from` instead (COUNT rules aside, which must be counted
/// from the start), and sub-daily rules go in slices so that the budget is checked in between.
void expandRule(icalrecurrencetype rule, const icaltimetype& first, const TimeBasis& basis,
                const QDateTime& from, const QDateTime& until, QList<QDateTime>& starts,
                ExpansionBudget& budget)
{
    const icaltimetype limit = basis.toIcal(until.addSecs(3600), first);
    if (icaltime_is_null_time(rule.until) || icaltime_compare(rule.until, limit) > 0)
        rule.until = limit;
    const qint64 step = stepSeconds(rule);
    const bool counted = rule.count > 0;
    // Wall time may be off by a daylight-saving change; earlier starts are skipped below.
    const icaltimetype near = shifted(basis.toIcal(from, first), -3 * 3600);
    icaltimetype sliceStart = first;
    if (step > 0 && !counted && !first.is_date) {
        const qint64 behind = wallSeconds(near) - wallSeconds(first);
        if (behind > 0)
            sliceStart = shifted(first, behind / step * step);
    } else if (step > 0 && counted) {
        const icaltimetype reach = shifted(first, step * kMaxStepsPerCall);
        if (icaltime_compare(reach, rule.until) < 0)
            rule.until = reach;
    }
    int eventLeft = kMaxOccurrencesPerEvent;
    qint64 steps = 0;
    for (;;) {
        icalrecurrencetype slice = rule;
        bool lastSlice = true;
        if (step > 0 && !counted) {
            const icaltimetype sliceEnd = shifted(sliceStart, step * kMaxStepsPerCall - 1);
            if (icaltime_compare(sliceEnd, rule.until) < 0) {
                slice.until = sliceEnd;
                lastSlice = false;
            }
        }
        icalrecur_iterator* it = icalrecur_iterator_new(slice, sliceStart);
        if (it == nullptr)
            return;
        // libical keeps the phase of daily and longer rules here, not of sub-daily ones.
        if (step == 0 && !counted && !first.is_date)
            icalrecur_iterator_set_start(it, near);
        for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t);
             t = icalrecur_iterator_next(it)) {
            if (budget.spent() || eventLeft <= 0 || (counted && ++steps > kMaxStepsPerCall))
                break;
            const QDateTime at = basis.toDateTime(t);
            if (at >= until)
                break;
            if (at < from)
                continue;
            starts.append(at);
            --eventLeft;
            --budget.occurrencesLeft;
        }
        icalrecur_iterator_free(it);
        if (lastSlice || eventLeft <= 0 || budget.spent())
            return;
        sliceStart = shifted(sliceStart, step * kMaxStepsPerCall);
    }
}

/// Original starts of a recurring event that can overlap [windowStart, until): DTSTART, the
/// RRULEs' occurrences and RDATEs, without EXDATEs.
QList<QDateTime> originalStarts(icalcomponent* event, const EventShape& shape,
                                const QDateTime& windowStart, const QDateTime& until,
                                const QTimeZone& floating, ExpansionBudget& budget)
{
    QList<QDateTime> starts{shape.start};
    icalproperty* startProperty = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    const TimeBasis basis(startProperty, event, floating);
    const icaltimetype first = icalvalue_get_datetime(icalproperty_get_value(startProperty));
    // All-day lengths count in days; a day more covers a longer day across a clock change.
    const QDateTime from = windowStart.addSecs(-shape.seconds - (shape.isAllDay ? 86400 : 0));
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY);
         p != nullptr; p = icalcomponent_get_next_property(event, ICAL_RRULE_PROPERTY))
        expandRule(icalproperty_get_rrule(p), first, basis, from, until, starts, budget);
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY);
         p != nullptr; p = icalcomponent_get_next_property(event, ICAL_RDATE_PROPERTY)) {
        const icaldatetimeperiodtype rdate = icalproperty_get_rdate(p);
        const icaltimetype t = icaltime_is_null_time(rdate.time) ? rdate.period.start : rdate.time;
        if (!icaltime_is_null_time(t))
            starts.append(TimeBasis(p, event, floating).toDateTime(t));
    }
    QSet<qint64> excluded;
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY);
         p != nullptr; p = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY))
        excluded.insert(TimeBasis(p, event, floating)
                            .toDateTime(icalproperty_get_exdate(p))
                            .toMSecsSinceEpoch());
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    starts.removeIf([&](const QDateTime& s) { return excluded.contains(s.toMSecsSinceEpoch()); });
    return starts;
}

/// The deepest BEGIN/END nesting of the file's unfolded lines.
int nestingDepth(const QByteArray& bytes)
{
    QByteArray unfolded = bytes;
    unfolded.replace("\r\n", "\n");
    unfolded.replace("\n ", "");
    unfolded.replace("\n\t", "");
    int depth = 0;
    int deepest = 0;
    for (qsizetype at = 0; at < unfolded.size();) {
        qsizetype next = unfolded.indexOf('\n', at);
        if (next < 0)
            next = unfolded.size();
        const QByteArrayView line(unfolded.constData() + at, next - at);
        if (line.size() >= 6 && qstrnicmp(line.data(), "BEGIN:", 6) == 0)
            deepest = std::max(deepest, ++depth);
        else if (line.size() >= 4 && qstrnicmp(line.data(), "END:", 4) == 0)
            depth = std::max(0, depth - 1);
        at = next + 1;
    }
    return deepest;
}

bool isRecurring(icalcomponent* event)
{
    return icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY) != nullptr ||
           icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY) != nullptr;
}

void replaceProperty(icalcomponent* component, icalproperty_kind kind, icalproperty* property)
{
    while (icalproperty* old = icalcomponent_get_first_property(component, kind)) {
        icalcomponent_remove_property(component, old);
        icalproperty_free(old);
    }
    icalcomponent_add_property(component, property);
}

} // namespace

void ICalendarFile::Free::operator()(icalcomponent_impl* component) const
{
    icalcomponent_free(component);
}

ICalendarFile::ICalendarFile(QString path, icalcomponent_impl* root)
    : m_path(std::move(path)), m_root(root)
{}

ICalendarFile::ICalendarFile(ICalendarFile&&) noexcept = default;
ICalendarFile& ICalendarFile::operator=(ICalendarFile&&) noexcept = default;
ICalendarFile::~ICalendarFile() = default;

std::optional<ICalendarFile> ICalendarFile::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parse(file.readAll(), path);
}

std::optional<ICalendarFile> ICalendarFile::parse(const QByteArray& bytes, const QString& path)
{
    // A malformed file must never abort the process.
    static const bool nonFatal = (icalerror_set_errors_are_fatal(0), true);
    Q_UNUSED(nonFatal);
    // libical's parser and our walk recurse per level: a hostile nesting would overflow the stack.
    if (nestingDepth(bytes) > kMaxNesting) {
        log::warning(QStringLiteral("ICalendarFile"),
                     QStringLiteral("calendar file skipped: components nested too deep"));
        return std::nullopt;
    }
    icalcomponent* root = icalparser_parse_string(bytes.constData());
    if (root == nullptr)
        return std::nullopt;
    return ICalendarFile(path, root);
}

QString ICalendarFile::fallbackIdentifier() const
{
    return QFileInfo(m_path).completeBaseName();
}

QList<LocalEvent> ICalendarFile::events(const Context& context, const QDateTime& start,
                                        const QDateTime& end) const
{
    const QList<icalcomponent*> all = componentsOf(m_root.get(), ICAL_VEVENT_COMPONENT);
    const auto uidOf = [this](icalcomponent* c) {
        const char* uid = icalcomponent_get_uid(c);
        return uid != nullptr ? QString::fromUtf8(uid) : fallbackIdentifier();
    };
    // Occurrences that an override replaces (or cancels), per UID.
    QHash<QString, QSet<qint64>> overridden;
    for (icalcomponent* c : all) {
        if (const auto id = readTime(c, ICAL_RECURRENCEID_PROPERTY, context.zone))
            overridden[uidOf(c)].insert(id->toMSecsSinceEpoch());
    }
    QList<LocalEvent> out;
    ExpansionBudget budget;
    const auto add = [&](icalcomponent* c, const QString& identifier, const QDateTime& s,
                         const QDateTime& e, bool allDay) {
        if (!overlaps(s, e, start, end))
            return;
        LocalEvent event{identifier,
                         optionalText(icalcomponent_get_summary(c)),
                         context.calendar,
                         optionalText(icalcomponent_get_location(c)),
                         s,
                         e,
                         allDay,
                         attendeesOf(c, context.ownAddresses)};
        out.append(event);
    };
    for (icalcomponent* c : all) {
        const auto shape = EventShape::of(c, context.zone);
        if (!shape || isCancelled(c))
            continue;
        const QString uid = uidOf(c);
        bool idIsDate = false;
        if (const auto id = readTime(c, ICAL_RECURRENCEID_PROPERTY, context.zone, &idIsDate)) {
            add(c, uid + u'/' + occurrenceTag(*id, idIsDate), shape->start,
                shape->endFor(shape->start, context.zone), shape->isAllDay);
        } else if (!isRecurring(c)) {
            add(c, uid, shape->start, shape->endFor(shape->start, context.zone), shape->isAllDay);
        } else {
            const QSet<qint64> replaced = overridden.value(uid);
            for (const QDateTime& s : originalStarts(c, *shape, start, end, context.zone, budget)) {
                if (!replaced.contains(s.toMSecsSinceEpoch()))
                    add(c, uid + u'/' + occurrenceTag(s, shape->isAllDay), s,
                        shape->endFor(s, context.zone), shape->isAllDay);
            }
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const LocalEvent& a, const LocalEvent& b) { return a.start < b.start; });
    return out;
}

QList<LocalReminder> ICalendarFile::reminders(const Context& context) const
{
    QList<LocalReminder> out;
    for (icalcomponent* c : componentsOf(m_root.get(), ICAL_VTODO_COMPONENT)) {
        if (hasRecurrenceId(c) || isCancelled(c))
            continue;
        LocalReminder reminder;
        const char* uid = icalcomponent_get_uid(c);
        reminder.identifier = uid != nullptr ? QString::fromUtf8(uid) : fallbackIdentifier();
        reminder.title = optionalText(icalcomponent_get_summary(c));
        reminder.calendar = context.calendar;
        reminder.notes = optionalText(icalcomponent_get_description(c));
        if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_PRIORITY_PROPERTY))
            reminder.priority = icalproperty_get_priority(p);
        reminder.due = readTime(c, ICAL_DUE_PROPERTY, context.zone);
        reminder.completionDate = readTime(c, ICAL_COMPLETED_PROPERTY, context.zone);
        reminder.isCompleted = icalcomponent_get_status(c) == ICAL_STATUS_COMPLETED ||
                               reminder.completionDate.has_value();
        out.append(reminder);
    }
    return out;
}

bool ICalendarFile::markCompleted(const QString& identifier, const QDateTime& when, QString* error)
{
    // Writing back a file that libical only partly understood would drop the lines it skipped.
    if (icalcomponent_count_errors(m_root.get()) > 0) {
        *error = QStringLiteral("The reminder's file has lines that could not be read; it was "
                                "left unchanged.");
        return false;
    }
    icalcomponent* todo = nullptr;
    for (icalcomponent* c : componentsOf(m_root.get(), ICAL_VTODO_COMPONENT)) {
        const char* uid = icalcomponent_get_uid(c);
        const QString id = uid != nullptr ? QString::fromUtf8(uid) : fallbackIdentifier();
        if (id == identifier && !hasRecurrenceId(c)) {
            todo = c;
            break;
        }
    }
    if (todo == nullptr) {
        *error = QStringLiteral("The reminder no longer exists.");
        return false;
    }
    const icaltimetype at = utcTime(when);
    icalcomponent_set_status(todo, ICAL_STATUS_COMPLETED);
    replaceProperty(todo, ICAL_COMPLETED_PROPERTY, icalproperty_new_completed(at));
    replaceProperty(todo, ICAL_PERCENTCOMPLETE_PROPERTY, icalproperty_new_percentcomplete(100));
    replaceProperty(todo, ICAL_LASTMODIFIED_PROPERTY, icalproperty_new_lastmodified(at));
    replaceProperty(todo, ICAL_DTSTAMP_PROPERTY, icalproperty_new_dtstamp(at));

    char* text = icalcomponent_as_ical_string_r(m_root.get());
    const QByteArray bytes(text);
    icalmemory_free_buffer(text);
    // QSaveFile replaces the file in one rename, so a reader never sees half a file.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace ovra
