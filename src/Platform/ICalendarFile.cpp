#include "ICalendarFile.h"

#include "ICalendarTimeBasis.h"
#include "Log.h"
#include "RecurrenceRule.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <libical/ical.h>

namespace ovra {
namespace {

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
    return ICalendarTimeBasis(property, component, floating).toDateTime(value);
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
    // Written digit by digit: formatting through QDateTime or printf costs more than the rest
    // of an occurrence.
    const QDateTime at = isDate ? originalStart : originalStart.toUTC();
    const QDate d = at.date();
    const QTime t = at.time();
    const int fields[] = {d.year() / 100, d.year() % 100, d.month(), d.day(),
                          t.hour(),       t.minute(),     t.second()};
    char text[16];
    int n = 0;
    for (int i = 0; i < (isDate ? 4 : 7); ++i) {
        if (i == 4)
            text[n++] = 'T';
        text[n++] = char('0' + fields[i] / 10 % 10);
        text[n++] = char('0' + fields[i] % 10);
    }
    if (!isDate)
        text[n++] = 'Z';
    return QString::fromLatin1(text, n);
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

bool isRecurring(icalcomponent* event)
{
    return icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY) != nullptr ||
           icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY) != nullptr;
}

/// One original occurrence of a series; an RDATE period brings its own end.
struct Occurrence
{
    QDateTime start;
    std::optional<QDateTime> end;
};

/// Original occurrences of a recurring event: DTSTART, the RRULEs' occurrences that start in
/// [from, until) and every RDATE, without EXDATEs, ordered by start.
QList<Occurrence> originalOccurrences(icalcomponent* event, const EventShape& shape,
                                      const QDateTime& from, const QDateTime& until,
                                      const QTimeZone& floating, ExpansionLimits& limits,
                                      RulePositions& positions)
{
    QList<QDateTime> starts{shape.start};
    icalproperty* startProperty = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    const ICalendarTimeBasis basis(startProperty, event, floating);
    const icaltimetype first = icalvalue_get_datetime(icalproperty_get_value(startProperty));
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY);
         p != nullptr; p = icalcomponent_get_next_property(event, ICAL_RRULE_PROPERTY))
        RecurrenceRule(icalproperty_get_rrule(p), first, basis)
            .expand(from, until, starts, limits, positions.byRule[p]);
    QList<Occurrence> out;
    out.reserve(starts.size());
    for (const QDateTime& s : starts)
        out.append({s, std::nullopt});
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY);
         p != nullptr; p = icalcomponent_get_next_property(event, ICAL_RDATE_PROPERTY)) {
        const icaldatetimeperiodtype rdate = icalproperty_get_rdate(p);
        const ICalendarTimeBasis rdateBasis(p, event, floating);
        if (!icaltime_is_null_time(rdate.time)) {
            out.append({rdateBasis.toDateTime(rdate.time), std::nullopt});
        } else if (!icaltime_is_null_time(rdate.period.start)) {
            // A period is an occurrence of its own length.
            const QDateTime s = rdateBasis.toDateTime(rdate.period.start);
            const QDateTime e =
                icaltime_is_null_time(rdate.period.end)
                    ? s.addSecs(std::max(0, icaldurationtype_as_int(rdate.period.duration)))
                    : rdateBasis.toDateTime(rdate.period.end);
            out.append({s, std::max(s, e)});
        }
    }
    QSet<qint64> excluded;
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY);
         p != nullptr; p = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY))
        excluded.insert(ICalendarTimeBasis(p, event, floating)
                            .toDateTime(icalproperty_get_exdate(p))
                            .toMSecsSinceEpoch());
    // Where a rule and a period give the same start, the period's length counts.
    std::stable_sort(out.begin(), out.end(), [](const Occurrence& a, const Occurrence& b) {
        return a.start < b.start || (a.start == b.start && a.end && !b.end);
    });
    out.erase(
        std::unique(out.begin(), out.end(),
                    [](const Occurrence& a, const Occurrence& b) { return a.start == b.start; }),
        out.end());
    out.removeIf(
        [&](const Occurrence& o) { return excluded.contains(o.start.toMSecsSinceEpoch()); });
    return out;
}

/// A component with a RECURRENCE-ID: it replaces one occurrence of its series, or with
/// RANGE=THISANDFUTURE that one and changes every later one.
struct Override
{
    icalcomponent* component = nullptr;
    QDateTime id;
    /// The RECURRENCE-ID's own date, which an all-day series matches on: some programs write
    /// the id of a moved all-day occurrence with a time of day.
    QDate day;
    bool idIsDate = false;
    bool thisAndFuture = false;

    static std::optional<Override> of(icalcomponent* component, const QTimeZone& floating)
    {
        icalproperty* p = icalcomponent_get_first_property(component, ICAL_RECURRENCEID_PROPERTY);
        if (p == nullptr)
            return std::nullopt;
        const icaltimetype value = icalvalue_get_datetime(icalproperty_get_value(p));
        if (icaltime_is_null_time(value) || !icaltime_is_valid_time(value))
            return std::nullopt;
        Override o;
        o.component = component;
        o.id = ICalendarTimeBasis(p, component, floating).toDateTime(value);
        o.idIsDate = value.is_date != 0;
        // A time in UTC other than midnight is the user's local midnight, written in UTC.
        const bool midnight = value.hour == 0 && value.minute == 0 && value.second == 0;
        o.day = icaltime_is_utc(value) && !midnight ? o.id.toTimeZone(floating).date()
                                                    : QDate(value.year, value.month, value.day);
        icalparameter* range = icalproperty_get_first_parameter(p, ICAL_RANGE_PARAMETER);
        o.thisAndFuture =
            range != nullptr && icalparameter_get_range(range) == ICAL_RANGE_THISANDFUTURE;
        return o;
    }

    bool replaces(const QDateTime& original, bool allDay) const
    {
        return allDay ? day == original.date() : id == original;
    }
    bool isAtOrBefore(const QDateTime& original, bool allDay) const
    {
        return allDay ? day <= original.date() : id <= original;
    }
};

/// The components of one UID: its masters (normally one) and its overrides.
struct Series
{
    QList<icalcomponent*> masters;
    QList<Override> overrides;
};

/// A RANGE=THISANDFUTURE override as it applies to the occurrences after its own: they move
/// by as much as it moved its own, and take its text, length and attendees.
struct LaterChange
{
    const Override* override = nullptr;
    bool cancelled = false;
    EventShape shape;
    qint64 shiftSeconds = 0;
    qint64 shiftDays = 0;

    QDateTime movedStart(const QDateTime& original, bool allDay, const QTimeZone& floating) const
    {
        return allDay ? original.date().addDays(shiftDays).startOfDay(floating)
                      : original.addSecs(shiftSeconds);
    }
};

/// One query of a file: what it reads against and the occurrences found so far.
class OccurrenceQuery
{
public:
    OccurrenceQuery(const ICalendarFile::Context& context, const QDateTime& start,
                    const QDateTime& end, RulePositions& positions)
        // In UTC, where moving the window's edges costs no zone look-ups.
        : m_context(context), m_start(start.toUTC()), m_end(end.toUTC()), m_positions(positions)
    {}

    void read(const QString& uid, const Series& series)
    {
        bool allDay = false;
        QList<std::pair<icalcomponent*, EventShape>> masters;
        for (icalcomponent* c : series.masters) {
            if (const auto shape = EventShape::of(c, zone())) {
                masters.append({c, *shape});
                allDay = allDay || shape->isAllDay;
            }
        }
        for (const Override& o : series.overrides)
            readOverride(uid, o, allDay);
        // Copies of one event under one UID: the latest revision's occurrences count.
        std::stable_sort(masters.begin(), masters.end(), [](const auto& a, const auto& b) {
            return icalcomponent_get_sequence(a.first) > icalcomponent_get_sequence(b.first);
        });
        for (const auto& [master, shape] : masters) {
            if (isCancelled(master))
                continue;
            if (isRecurring(master))
                readSeries(uid, master, shape, series.overrides);
            else
                add(master, uid, shape.start, shape.endFor(shape.start, zone()), shape.isAllDay);
        }
    }

    QList<LocalEvent> take()
    {
        std::stable_sort(m_out.begin(), m_out.end(), [](const LocalEvent& a, const LocalEvent& b) {
            return a.start < b.start;
        });
        return std::move(m_out);
    }

private:
    const QTimeZone& zone() const { return m_context.zone; }

    void readOverride(const QString& uid, const Override& o, bool allDaySeries)
    {
        const auto shape = EventShape::of(o.component, zone());
        if (!shape || isCancelled(o.component))
            return;
        // Named like the occurrence it replaces.
        const QString tag = allDaySeries ? o.day.toString(QStringLiteral("yyyyMMdd"))
                                         : occurrenceTag(o.id, o.idIsDate);
        add(o.component, uid + u'/' + tag, shape->start, shape->endFor(shape->start, zone()),
            shape->isAllDay);
    }

    QList<LaterChange> laterChanges(const QList<Override>& overrides) const
    {
        QList<LaterChange> out;
        for (const Override& o : overrides) {
            if (!o.thisAndFuture)
                continue;
            LaterChange change;
            change.override = &o;
            change.cancelled = isCancelled(o.component);
            if (const auto shape = EventShape::of(o.component, zone())) {
                change.shape = *shape;
                change.shiftSeconds = o.id.secsTo(shape->start);
                change.shiftDays = o.day.daysTo(shape->start.toTimeZone(zone()).date());
            } else if (!change.cancelled) {
                continue;
            }
            out.append(change);
        }
        std::sort(out.begin(), out.end(), [](const LaterChange& a, const LaterChange& b) {
            return a.override->id < b.override->id;
        });
        return out;
    }

    void readSeries(const QString& uid, icalcomponent* master, const EventShape& shape,
                    const QList<Override>& overrides)
    {
        const QList<LaterChange> changes = laterChanges(overrides);
        // Occurrences that start before the window may reach into it, or be moved into it.
        qint64 before = shape.seconds + (shape.isAllDay ? 86400 : 0);
        qint64 after = 0;
        for (const LaterChange& c : changes) {
            const qint64 shift = shape.isAllDay ? c.shiftDays * 86400 : c.shiftSeconds;
            before = std::max(before, c.shape.seconds + (shape.isAllDay ? 86400 : 0) +
                                          std::max<qint64>(0, shift) + 86400);
            after = std::max(after, -shift + 86400);
        }
        for (const Occurrence& o :
             originalOccurrences(master, shape, m_start.addSecs(-before), m_end.addSecs(after),
                                 zone(), m_limits, m_positions)) {
            const bool replaced =
                std::any_of(overrides.begin(), overrides.end(),
                            [&](const auto& x) { return x.replaces(o.start, shape.isAllDay); });
            if (replaced)
                continue;
            const QString identifier = uid + u'/' + occurrenceTag(o.start, shape.isAllDay);
            const LaterChange* change = nullptr;
            for (const LaterChange& c : changes) {
                if (c.override->isAtOrBefore(o.start, shape.isAllDay))
                    change = &c;
            }
            if (change == nullptr) {
                add(master, identifier, o.start, o.end.value_or(shape.endFor(o.start, zone())),
                    shape.isAllDay);
            } else if (!change->cancelled) {
                const QDateTime s = change->movedStart(o.start, shape.isAllDay, zone());
                const QDateTime e =
                    o.end ? s.addSecs(o.start.secsTo(*o.end)) : change->shape.endFor(s, zone());
                add(change->override->component, identifier, s, e, change->shape.isAllDay);
            }
        }
    }

    void add(icalcomponent* c, const QString& identifier, const QDateTime& s, const QDateTime& e,
             bool allDay)
    {
        if (!overlaps(s, e, m_start, m_end))
            return;
        // Two copies of one event would otherwise show each occurrence twice.
        const auto key = std::make_pair(identifier, s.toMSecsSinceEpoch());
        if (m_seen.contains(key))
            return;
        m_seen.insert(key);
        m_out.append(LocalEvent{identifier, optionalText(icalcomponent_get_summary(c)),
                                m_context.calendar, optionalText(icalcomponent_get_location(c)), s,
                                e, allDay, attendeesOf(c, m_context.ownAddresses)});
    }

    const ICalendarFile::Context& m_context;
    const QDateTime m_start;
    const QDateTime m_end;
    RulePositions& m_positions;
    ExpansionLimits m_limits;
    QSet<std::pair<QString, qint64>> m_seen;
    QList<LocalEvent> m_out;
};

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

void replaceProperty(icalcomponent* component, icalproperty_kind kind, icalproperty* property)
{
    while (icalproperty* old = icalcomponent_get_first_property(component, kind)) {
        icalcomponent_remove_property(component, old);
        icalproperty_free(old);
    }
    icalcomponent_add_property(component, property);
}

/// The identifier of the `nth` item without a UID in a file named `fileName`: nothing ties it to
/// another item, so each is its own ("party", then "party#2", ...).
QString withoutUidName(const QString& fileName, int nth)
{
    return nth > 1 ? fileName + u'#' + QString::number(nth) : fileName;
}

/// Every task of the file (recurrence overrides aside) with its identifier, in file order.
QList<std::pair<icalcomponent*, QString>> namedTasks(icalcomponent* root, const QString& fileName)
{
    QList<std::pair<icalcomponent*, QString>> out;
    int withoutUid = 0;
    for (icalcomponent* c : componentsOf(root, ICAL_VTODO_COMPONENT)) {
        if (hasRecurrenceId(c))
            continue;
        const char* uid = icalcomponent_get_uid(c);
        out.append(
            {c, uid != nullptr ? QString::fromUtf8(uid) : withoutUidName(fileName, ++withoutUid)});
    }
    return out;
}

} // namespace

void ICalendarFile::Free::operator()(icalcomponent_impl* component) const
{
    icalcomponent_free(component);
}

ICalendarFile::ICalendarFile(QString path, icalcomponent_impl* root)
    : m_path(std::move(path)), m_root(root), m_positions(std::make_unique<RulePositions>())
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
    // Each series under the identifier of its occurrences, in the order the file has them.
    QList<std::pair<QString, Series>> series;
    QHash<QString, qsizetype> byUid;
    int withoutUid = 0;
    for (icalcomponent* c : componentsOf(m_root.get(), ICAL_VEVENT_COMPONENT)) {
        const char* uid = icalcomponent_get_uid(c);
        qsizetype at = series.size();
        if (uid != nullptr) {
            // Copies of one event share its UID.
            const QString id = QString::fromUtf8(uid);
            if (const auto known = byUid.constFind(id); known != byUid.constEnd())
                at = *known;
            else
                byUid.insert(id, at);
            if (at == series.size())
                series.append({id, Series{}});
        } else {
            series.append({withoutUidName(fallbackIdentifier(), ++withoutUid), Series{}});
        }
        Series& s = series[at].second;
        if (const auto o = Override::of(c, context.zone))
            s.overrides.append(*o);
        else
            s.masters.append(c);
    }
    OccurrenceQuery query(context, start, end, *m_positions);
    for (const auto& [id, s] : std::as_const(series))
        query.read(id, s);
    return query.take();
}

QList<LocalReminder> ICalendarFile::reminders(const Context& context) const
{
    QList<LocalReminder> out;
    for (auto& [c, id] : namedTasks(m_root.get(), fallbackIdentifier())) {
        if (isCancelled(c))
            continue;
        LocalReminder reminder;
        reminder.identifier = std::move(id);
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
    for (const auto& [c, id] : namedTasks(m_root.get(), fallbackIdentifier())) {
        if (id == identifier) {
            todo = c;
            break;
        }
    }
    if (todo == nullptr) {
        *error = QStringLiteral("The reminder no longer exists.");
        return false;
    }
    const icaltimetype at = icalUtcTime(when);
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
