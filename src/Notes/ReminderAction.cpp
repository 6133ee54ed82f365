#include "ReminderAction.h"

namespace ovra {
namespace {

struct ActionRow
{
    ReminderAction action;
    const char* identifier;
    const char* title;
    bool foreground;
    bool destructive;
};

constexpr ActionRow kActions[] = {
    {ReminderAction::open, "REMINDER_OPEN", "Open", true, false},
    {ReminderAction::done, "REMINDER_DONE", "Done", false, false},
    {ReminderAction::snooze1h, "REMINDER_SNOOZE_1H", "Snooze 1h", false, false},
    {ReminderAction::snoozeTomorrow, "REMINDER_SNOOZE_TOMORROW", "Tomorrow", false, false},
    {ReminderAction::dismiss, "REMINDER_DISMISS", "Dismiss", false, true},
};

} // namespace

QString rawValue(ReminderAction action)
{
    for (const ActionRow& row : kActions) {
        if (row.action == action)
            return QString::fromLatin1(row.identifier);
    }
    return {};
}

std::optional<ReminderAction> reminderActionFromRawValue(const QString& raw)
{
    for (const ActionRow& row : kActions) {
        if (raw == QLatin1String(row.identifier))
            return row.action;
    }
    return std::nullopt;
}

QList<UserNotificationAction> reminderNotificationActions()
{
    QList<UserNotificationAction> out;
    for (const ActionRow& row : kActions)
        out.append({QString::fromLatin1(row.identifier), QString::fromLatin1(row.title),
                    row.foreground, row.destructive});
    return out;
}

} // namespace ovra
