#include "EveningReportScheduler.h"

#include "Log.h"
#include "UserDefaults.h"
#include "UserNotificationCenter.h"

namespace ovra {

namespace {
const QString kComponent = QStringLiteral("EveningReportScheduler");
}

EveningReportScheduler::EveningReportScheduler(UserNotificationCenter& center,
                                               UserDefaults& defaults)
    : m_center(center), m_defaults(defaults)
{}

void EveningReportScheduler::handlePermissionResult(bool granted,
                                                    const std::optional<QString>& error)
{
    if (!granted) {
        log::info(kComponent, QStringLiteral("Notification permission denied: ") +
                                  error.value_or(QStringLiteral("unknown")));
        return;
    }
    log::info(kComponent, QStringLiteral("Notification permission granted"));
    scheduleEveningReport();
}

// A stored 0 is midnight, not "unset": only a missing or negative value falls back.
int EveningReportScheduler::storedHour() const
{
    const auto stored = m_defaults.integer(kHourKey);
    return stored && *stored >= 0 ? int(*stored) : kDefaultHour;
}

void EveningReportScheduler::scheduleEveningReport(std::optional<int> hour,
                                                   std::optional<int> minute)
{
    m_center.removePendingNotificationRequests({kNotificationId});
    UserNotificationContent content;
    content.title = QStringLiteral("Evening Report");
    content.body = QStringLiteral("Review what you accomplished today.");
    content.sound = true;

    const int h = hour.value_or(storedHour());
    const int m = minute.value_or(int(m_defaults.integer(kMinuteKey).value_or(kDefaultMinute)));
    UserNotificationTrigger::DateComponents components;
    components.hour = h;
    components.minute = m;
    try {
        m_center.add(
            {kNotificationId, content, UserNotificationTrigger::calendar(components, true)});
        log::info(kComponent, QStringLiteral("Scheduled daily notification at %1:%2")
                                  .arg(h)
                                  .arg(m, 2, 10, QLatin1Char('0')));
    } catch (const UserNotificationError& e) {
        log::info(kComponent, QStringLiteral("Failed to schedule: ") + QString::fromUtf8(e.what()));
    }
    if (hour)
        m_defaults.setInteger(kHourKey, *hour);
    if (minute)
        m_defaults.setInteger(kMinuteKey, *minute);
}

} // namespace ovra
