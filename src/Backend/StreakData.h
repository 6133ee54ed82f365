#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QUuid>
#include <optional>

namespace ovra {

/// The user's row of `user_streaks`.
struct StreakData
{
    QUuid id;
    QUuid userId;
    int currentStreak = 0;
    int longestStreak = 0;
    /// Calendar days of the user's time zone, as the machine that wrote them counted them.
    std::optional<QDate> lastCompletionDate;
    std::optional<QDate> streakStartDate;
    QDateTime updatedAt;
    QDateTime createdAt;

    /// Throws DecodeError when a required key is missing or a value malformed.
    static StreakData fromJson(const QJsonObject& row);
    bool operator==(const StreakData&) const = default;
};

} // namespace ovra
