#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace ovra {

/// A done's streak that the back end has not taken yet: whose it is and what it counted, as of
/// the day of the done. Kept with the user's own settings until the back end takes it.
struct StreakUpload
{
    /// The user it belongs to (upper-case UUID text); nobody else sends it.
    QString userId;
    int currentStreak = 0;
    /// The day of the done, in the user's time zone.
    QDate completionDay;
    std::optional<QDate> streakStartDay;
    /// The longest streak of the dones it stands for: its own, and those of uploads not sent that
    /// it replaced.
    int longestStreak = 0;

    QJsonObject toJson() const;
    /// Throws DecodeError when a key is missing or a value malformed.
    static StreakUpload fromJson(const QJsonObject& object);

    bool operator==(const StreakUpload&) const = default;
};

} // namespace ovra
