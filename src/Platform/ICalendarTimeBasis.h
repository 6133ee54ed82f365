#pragma once

#include <QDateTime>
#include <QTimeZone>
#include <libical/ical.h>

namespace ovra {

/// `t` as libical's UTC time.
icaltimetype icalUtcTime(const QDateTime& t);

/// How the values of one date-time property of a calendar file become instants: UTC, a zone
/// the file defines in a VTIMEZONE, a zone the system knows by that name, or floating (the
/// user's zone).
class ICalendarTimeBasis
{
public:
    /// The basis of `property` (its TZID) within `component`; floating without a TZID.
    ICalendarTimeBasis(icalproperty* property, icalcomponent* component, const QTimeZone& floating);

    QDateTime toDateTime(const icaltimetype& t) const;
    /// `at` as the wall-clock fields of this basis, in the frame of `like` (UTC or local).
    icaltimetype toIcal(const QDateTime& at, const icaltimetype& like) const;

private:
    QTimeZone m_floating;
    QTimeZone m_zone;
    icaltimezone* m_icalZone = nullptr;
};

} // namespace ovra
