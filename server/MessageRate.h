#pragma once

#include <QDateTime>

namespace ovra {
class Clock;
} // namespace ovra

namespace ovra::server {

/// The messages one peer may send: a burst at once, then a steady rate, room for each coming
/// back as time passes (a token bucket).
class MessageRate
{
public:
    struct Limits
    {
        int burst = 100;
        int perSecond = 10;
    };

    MessageRate(const Clock& clock, Limits limits);

    /// Counts a message; false, and not counted, when there is no room for it.
    bool take();
    /// Whether there is room for the whole burst, as in a new rate: nothing counted is left.
    bool full() const;

private:
    /// Room at `now`; a clock set back gives none, nor takes any.
    double roomAt(const QDateTime& now) const;

    /// A pointer, so a rate can be assigned.
    const Clock* m_clock;
    Limits m_limits;
    /// Messages there is room for, whole and in part.
    double m_room;
    QDateTime m_since;
};

} // namespace ovra::server
