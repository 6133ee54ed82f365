#pragma once

#include "AISummaryResult.h"
#include "CachedSummary.h"

#include <QDate>
#include <QHash>
#include <optional>

namespace ovra {

class Clock;
class UserDefaults;

/// AI summaries kept for a week per item, today's summary count and the last morning brief,
/// all in the user defaults. GUI thread only.
class SummaryCache
{
public:
    static constexpr qint64 kEntryLifetimeSeconds = 604800;
    /// Summaries kept at most; beyond it the oldest are dropped.
    static constexpr int kMaxEntries = 500;
    static inline const QString kCacheKey = QStringLiteral("ai_summary_cache");
    static inline const QString kDailyCountKey = QStringLiteral("ai_daily_summary_count");
    static inline const QString kDailyCountDateKey = QStringLiteral("ai_daily_count_date");
    static inline const QString kMorningBriefKey = QStringLiteral("ai_morning_brief_cache");
    static inline const QString kMorningBriefDateKey = QStringLiteral("ai_morning_brief_date");
    static inline const QString kMorningBriefItemCountKey =
        QStringLiteral("ai_morning_brief_item_count");
    static inline const QString kMorningBriefTimePeriodKey =
        QStringLiteral("ai_morning_brief_time_period");

    /// Loads the stored summaries younger than a week.
    SummaryCache(UserDefaults& defaults, const Clock& clock, int maxEntries = kMaxEntries);
    /// Forgets the summaries in memory and loads those of the store as it is now.
    void reload();

    /// None when nothing is cached for `key`, the item changed after the summary was made, or
    /// the entry is older than a week.
    std::optional<AISummaryResult> cachedSummary(const QString& key,
                                                 const QDateTime& itemLastUpdated) const;
    /// Replaces the entry under `key`, drops expired entries and the oldest beyond the bound, and
    /// writes the whole cache. The daily count was already raised when the request was reserved.
    void store(const AISummaryResult& result, const QString& key, const QDateTime& itemLastUpdated);

    /// Today's count; a count from an earlier day is reset to 0 first.
    qint64 getDailyCount();
    /// Counts one request against `limit` before it is sent, so requests running together
    /// cannot pass the limit. The day reserved on, or none when the limit is reached.
    std::optional<QDate> reserveDailySlot(qint64 limit);
    /// Gives back a slot reserved on `day` whose request brought no summary.
    void releaseDailySlot(const QDate& day);

    /// The stored brief when it was made today, in the current time period, for `itemCount`.
    std::optional<QString> getMorningBrief(qint64 itemCount) const;
    void saveMorningBrief(const QString& text, qint64 itemCount);
    /// "morning" before 12, "afternoon" to 16, "evening" from 17.
    QString currentTimePeriod() const;

private:
    void loadCache();
    void saveCache();
    bool isToday(const std::optional<QDateTime>& date) const;

    UserDefaults& m_defaults;
    const Clock& m_clock;
    const int m_maxEntries;
    QHash<QString, CachedSummary> m_memoryCache;
};

} // namespace ovra
