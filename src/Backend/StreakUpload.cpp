#include "StreakUpload.h"

#include "Json.h"

namespace ovra {
namespace {

QDate requireDay(const QJsonObject& o, const QString& key)
{
    const auto day = json::parseDateOnly(json::requireString(o, key));
    if (!day)
        throw DecodeError(key, QStringLiteral("not a date"));
    return *day;
}

} // namespace

QJsonObject StreakUpload::toJson() const
{
    QJsonObject out{{QStringLiteral("user_id"), userId},
                    {QStringLiteral("current_streak"), currentStreak},
                    {QStringLiteral("last_completion_date"), completionDay.toString(Qt::ISODate)},
                    {QStringLiteral("longest_streak"), longestStreak}};
    if (streakStartDay)
        out.insert(QStringLiteral("streak_start_date"), streakStartDay->toString(Qt::ISODate));
    return out;
}

StreakUpload StreakUpload::fromJson(const QJsonObject& o)
{
    StreakUpload u;
    u.userId = json::requireString(o, QStringLiteral("user_id"));
    u.currentStreak = int(json::requireInt(o, QStringLiteral("current_streak")));
    u.completionDay = requireDay(o, QStringLiteral("last_completion_date"));
    if (o.contains(QStringLiteral("streak_start_date")))
        u.streakStartDay = requireDay(o, QStringLiteral("streak_start_date"));
    // One kept before uploads carried their longest stands for its own done alone.
    u.longestStreak = o.contains(QStringLiteral("longest_streak"))
                          ? int(json::requireInt(o, QStringLiteral("longest_streak")))
                          : u.currentStreak;
    return u;
}

} // namespace ovra
