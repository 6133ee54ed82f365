#include "StreakData.h"

#include "CloudTimestamp.h"
#include "Json.h"

namespace ovra {
namespace {

std::optional<QDate> optionalDay(const QJsonObject& row, const QString& key)
{
    const auto text = json::optionalString(row, key);
    if (!text)
        return std::nullopt;
    const auto day = json::parseDateOnly(text->left(10));
    if (!day)
        throw DecodeError(key, QStringLiteral("not a date"));
    return day;
}

} // namespace

StreakData StreakData::fromJson(const QJsonObject& row)
{
    StreakData s;
    s.id = json::requireUuid(row, QStringLiteral("id"));
    s.userId = json::requireUuid(row, QStringLiteral("user_id"));
    s.currentStreak = int(json::requireInt(row, QStringLiteral("current_streak")));
    s.longestStreak = int(json::requireInt(row, QStringLiteral("longest_streak")));
    s.lastCompletionDate = optionalDay(row, QStringLiteral("last_completion_date"));
    s.streakStartDate = optionalDay(row, QStringLiteral("streak_start_date"));
    s.updatedAt = cloudTimestamp::require(row, QStringLiteral("updated_at"));
    s.createdAt = cloudTimestamp::require(row, QStringLiteral("created_at"));
    return s;
}

} // namespace ovra
