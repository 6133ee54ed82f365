#pragma once

#include <QString>
#include <optional>

namespace ovra {

/// Where a reminder stands; the raw value is also its JSON form.
enum class ReminderStatus
{
    pending,
    completed,
    dismissed,
};

QString rawValue(ReminderStatus status);
/// Exact, case-sensitive match.
std::optional<ReminderStatus> reminderStatusFromRawValue(const QString& raw);

} // namespace ovra
