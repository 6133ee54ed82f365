#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace ovra {

class Clock;

/// The snooze choices of the Today screen; raw values are their labels.
enum class SnoozePreset
{
    oneHour,
    threeHours,
    laterToday,
    tomorrow,
    nextWeek,
};

QString rawValue(SnoozePreset preset);
std::optional<SnoozePreset> snoozePresetFromRawValue(const QString& raw);
/// Every preset, in menu order.
const QList<SnoozePreset>& allSnoozePresets();

/// The wake-up time of `preset` chosen now, in the clock's time zone. Always after now.
QDateTime snoozeDate(SnoozePreset preset, const Clock& clock);

} // namespace ovra
