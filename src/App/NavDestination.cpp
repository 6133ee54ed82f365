#include "NavDestination.h"

namespace ovra {

QList<NavDestination> allNavDestinations()
{
    return {NavDestination::today,   NavDestination::notes,   NavDestination::upcoming,
            NavDestination::evening, NavDestination::history, NavDestination::settings};
}

QString rawValue(NavDestination destination)
{
    switch (destination) {
    case NavDestination::today:
        return QStringLiteral("Today");
    case NavDestination::notes:
        return QStringLiteral("Notes");
    case NavDestination::upcoming:
        return QStringLiteral("Upcoming");
    case NavDestination::evening:
        return QStringLiteral("Evening Report");
    case NavDestination::history:
        return QStringLiteral("History");
    case NavDestination::settings:
        return QStringLiteral("Settings");
    }
    return {};
}

std::optional<NavDestination> navDestinationFromRaw(const QString& raw)
{
    for (const NavDestination destination : allNavDestinations()) {
        if (rawValue(destination) == raw)
            return destination;
    }
    return std::nullopt;
}

QString symbolName(NavDestination destination)
{
    switch (destination) {
    case NavDestination::today:
        return QStringLiteral("sun.max");
    case NavDestination::notes:
        return QStringLiteral("note.text");
    case NavDestination::upcoming:
        return QStringLiteral("calendar.badge.clock");
    case NavDestination::evening:
        return QStringLiteral("moon.stars");
    case NavDestination::history:
        return QStringLiteral("clock.arrow.circlepath");
    case NavDestination::settings:
        return QStringLiteral("gear");
    }
    return {};
}

bool isSupporting(NavDestination destination)
{
    return destination == NavDestination::history || destination == NavDestination::settings;
}

} // namespace ovra
