#include "ReminderStatus.h"

namespace ovra {

QString rawValue(ReminderStatus status)
{
    switch (status) {
    case ReminderStatus::pending:
        return QStringLiteral("pending");
    case ReminderStatus::completed:
        return QStringLiteral("completed");
    case ReminderStatus::dismissed:
        return QStringLiteral("dismissed");
    }
    return {};
}

std::optional<ReminderStatus> reminderStatusFromRawValue(const QString& raw)
{
    for (const ReminderStatus s :
         {ReminderStatus::pending, ReminderStatus::completed, ReminderStatus::dismissed}) {
        if (rawValue(s) == raw)
            return s;
    }
    return std::nullopt;
}

} // namespace ovra
