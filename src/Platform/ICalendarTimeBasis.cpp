#include "ICalendarTimeBasis.h"

#include <QFileInfo>
#include <QHash>
#include <mutex>

namespace ovra {
namespace {

/// Where Qt looks for the system's zone files.
constexpr const char* kZoneFolders[] = {"/usr/share/zoneinfo/", "/usr/lib/zoneinfo/",
                                        "/usr/share/lib/zoneinfo/"};

/// Whether the system has a zone of that IANA name. Qt reads any other name as a POSIX rule,
/// so a word like "Eastern" would be a valid zone at UTC+0.
bool systemKnows(const QByteArray& name)
{
    if (QTimeZone::isTimeZoneIdAvailable(name))
        return true;
    // Links such as "US/Eastern" are known but not listed; only look inside the folders.
    if (name.isEmpty() || name.startsWith('/') || name.contains(".."))
        return false;
    for (const char* folder : kZoneFolders) {
        if (QFileInfo(QString::fromLatin1(folder) + QString::fromUtf8(name)).isFile())
            return true;
    }
    return false;
}

QTimeZone lookUpSystemZone(const QByteArray& name)
{
    if (systemKnows(name))
        return QTimeZone(name);
    // An empty id would give the machine's zone.
    const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(name);
    return !iana.isEmpty() && systemKnows(iana) ? QTimeZone(iana) : QTimeZone();
}

/// The system's zone of an IANA or Windows name; invalid when it knows neither. Files are read
/// on several threads and name the same few zones over and over.
QTimeZone systemZone(const QByteArray& name)
{
    static std::mutex mutex;
    static QHash<QByteArray, QTimeZone> known;
    {
        std::lock_guard lock(mutex);
        if (const auto it = known.constFind(name); it != known.cend())
            return *it;
    }
    const QTimeZone zone = lookUpSystemZone(name);
    std::lock_guard lock(mutex);
    // Names come from files: a file full of made-up ones must not grow the table for ever.
    if (known.size() > 1000)
        known.clear();
    known.insert(name, zone);
    return zone;
}

} // namespace

icaltimetype icalUtcTime(const QDateTime& t)
{
    return icaltime_from_timet_with_zone(static_cast<time_t>(t.toSecsSinceEpoch()), 0,
                                         icaltimezone_get_utc_timezone());
}

ICalendarTimeBasis::ICalendarTimeBasis(icalproperty* property, icalcomponent* component,
                                       const QTimeZone& floating)
    : m_floating(floating), m_zone(floating)
{
    icalparameter* param =
        property ? icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER) : nullptr;
    if (param == nullptr)
        return;
    const QByteArray tzid = icalparameter_get_tzid(param);
    // A zone the file defines wins over a system zone of the same name.
    for (icalcomponent* c = component; c != nullptr && m_icalZone == nullptr;
         c = icalcomponent_get_parent(c))
        m_icalZone = icalcomponent_get_timezone(c, tzid.constData());
    if (m_icalZone != nullptr)
        return;
    if (const QTimeZone zone = systemZone(tzid); zone.isValid()) {
        m_zone = zone;
        return;
    }
    // libical names its built-in zones "/freeassociation.sourceforge.net/America/New_York".
    for (qsizetype slash = tzid.indexOf('/'); slash >= 0; slash = tzid.indexOf('/', slash + 1)) {
        if (const QTimeZone zone = systemZone(tzid.mid(slash + 1)); zone.isValid()) {
            m_zone = zone;
            return;
        }
    }
}

QDateTime ICalendarTimeBasis::toDateTime(const icaltimetype& t) const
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

icaltimetype ICalendarTimeBasis::toIcal(const QDateTime& at, const icaltimetype& like) const
{
    if (icaltime_is_utc(like))
        return icalUtcTime(at);
    if (m_icalZone != nullptr) {
        icaltimetype t = icaltime_convert_to_zone(icalUtcTime(at), m_icalZone);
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

} // namespace ovra
