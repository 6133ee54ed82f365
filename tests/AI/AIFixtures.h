#pragma once

#include "Clock.h"
#include "FocusItem.h"
#include "Signal.h"

#include <QDateTime>
#include <QTimeZone>

namespace ovra::test {

/// Wall-clock time in New York (tests pin the zone so local-time rules are exact).
inline QTimeZone newYork()
{
    return QTimeZone("America/New_York");
}

inline QDateTime nyTime(int y, int mo, int d, int h, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), newYork());
}

/// A bare signal of `source`; tests set the fields a rule reads.
inline Signal aiSignal(SignalSource source, const QString& id = QStringLiteral("m1"))
{
    Signal s;
    s.key = {source, QStringLiteral("acct"), id, std::nullopt};
    s.source = source;
    s.title = QStringLiteral("Quarterly plan");
    s.timestamp = nyTime(2026, 12, 14, 9, 30);
    s.sourceId = id;
    return s;
}

inline FocusItem focus(const Signal& s)
{
    FocusItem item;
    item.id = s.id();
    item.signal = s;
    return item;
}

} // namespace ovra::test
