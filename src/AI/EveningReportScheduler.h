#pragma once

#include <QString>
#include <optional>

namespace ovra {

class UserDefaults;
class UserNotificationCenter;

/// Keeps one daily local notification pending that invites the user to review the day.
class EveningReportScheduler
{
public:
    static inline const QString kNotificationId = QStringLiteral("ovra.evening.report");
    static inline const QString kHourKey = QStringLiteral("ovra.evening.report.hour");
    static inline const QString kMinuteKey = QStringLiteral("ovra.evening.report.minute");
    static constexpr int kDefaultHour = 18;
    static constexpr int kDefaultMinute = 0;

    EveningReportScheduler(UserNotificationCenter& center, UserDefaults& defaults);

    /// Schedules when granted; a refusal is only logged.
    void handlePermissionResult(bool granted, const std::optional<QString>& error);
    /// Replaces the pending request. An absent argument means the stored value (or the
    /// default); a given one is used and stored.
    void scheduleEveningReport(std::optional<int> hour = std::nullopt,
                               std::optional<int> minute = std::nullopt);

private:
    int storedHour() const;

    UserNotificationCenter& m_center;
    UserDefaults& m_defaults;
};

} // namespace ovra
