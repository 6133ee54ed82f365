#include "SnoozePreset.h"

#include "Clock.h"

#include <array>

namespace ovra {

namespace {

constexpr std::array<const char*, 5> kRawValues{"1 hour", "3 hours", "Later today", "Tomorrow",
                                                "Next week"};

QDateTime tomorrowMorning(const Clock& clock, const QDate& today)
{
    return clock.at(today.addDays(1), QTime(9, 0));
}

// 17:00 before five, 20:00 after; once the evening slot has passed too, the next sensible
// wake-up is tomorrow morning rather than a time that has already gone.
QDateTime laterToday(const Clock& clock, const QDateTime& now)
{
    const QDateTime local = clock.local(now);
    const QTime slot = local.time().hour() > 16 ? QTime(20, 0) : QTime(17, 0);
    const QDateTime wake = clock.at(local.date(), slot);
    return wake > now ? wake : tomorrowMorning(clock, local.date());
}

} // namespace

QString rawValue(SnoozePreset preset)
{
    return QString::fromLatin1(kRawValues.at(static_cast<size_t>(preset)));
}

std::optional<SnoozePreset> snoozePresetFromRawValue(const QString& raw)
{
    for (size_t i = 0; i < kRawValues.size(); ++i) {
        if (raw == QLatin1String(kRawValues[i]))
            return static_cast<SnoozePreset>(i);
    }
    return std::nullopt;
}

const QList<SnoozePreset>& allSnoozePresets()
{
    static const QList<SnoozePreset> all{SnoozePreset::oneHour, SnoozePreset::threeHours,
                                         SnoozePreset::laterToday, SnoozePreset::tomorrow,
                                         SnoozePreset::nextWeek};
    return all;
}

QDateTime snoozeDate(SnoozePreset preset, const Clock& clock)
{
    const QDateTime now = clock.now();
    switch (preset) {
    case SnoozePreset::oneHour:
        return clock.addHours(now, 1);
    case SnoozePreset::threeHours:
        return clock.addHours(now, 3);
    case SnoozePreset::laterToday:
        return laterToday(clock, now);
    case SnoozePreset::tomorrow:
        return tomorrowMorning(clock, clock.local(now).date());
    case SnoozePreset::nextWeek:
        return clock.addDays(now, 7);
    }
    Q_UNREACHABLE();
}

} // namespace ovra
