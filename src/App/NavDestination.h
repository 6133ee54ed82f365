#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace ovra {

/// The dashboard's screens, in the menu's order; the raw value is the title.
enum class NavDestination
{
    today,
    notes,
    upcoming,
    evening,
    history,
    settings
};

QList<NavDestination> allNavDestinations();
QString rawValue(NavDestination destination);
std::optional<NavDestination> navDestinationFromRaw(const QString& raw);
/// The symbol of the destination's menu row.
QString symbolName(NavDestination destination);
/// History and Settings: after the divider, smaller and quieter.
bool isSupporting(NavDestination destination);

} // namespace ovra
