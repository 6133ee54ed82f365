#pragma once

#include <QString>

namespace ovra {

/// One calendar (or reminder list) of the machine: a folder of iCalendar files.
struct LocalCalendar
{
    /// Stable across runs while the folder stays where it is.
    QString identifier;
    /// The folder's "displayname" file, or the folder's name without one.
    QString title;
    QString folder;

    friend bool operator==(const LocalCalendar&, const LocalCalendar&) = default;
};

} // namespace ovra
