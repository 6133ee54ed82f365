#include "SummaryCache.h"

#include "CachePruning.h"
#include "Clock.h"
#include "Json.h"
#include "JsonMap.h"
#include "UserDefaults.h"

#include <QJsonDocument>

namespace ovra {

SummaryCache::SummaryCache(UserDefaults& defaults, const Clock& clock, int maxEntries)
    : m_defaults(defaults), m_clock(clock), m_maxEntries(maxEntries)
{
    loadCache();
}

void SummaryCache::reload()
{
    m_memoryCache.clear();
    loadCache();
}

// An unreadable or older form counts as an empty cache; the next store overwrites it.
void SummaryCache::loadCache()
{
    const auto data = m_defaults.data(kCacheKey);
    if (!data)
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(*data);
    if (!doc.isObject())
        return;
    QHash<QString, CachedSummary> entries;
    try {
        entries = json::decodeObject<CachedSummary>(doc.object(), CachedSummary::fromJson);
    } catch (const DecodeError&) {
        return;
    }
    const QDateTime now = m_clock.now();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (it->cachedAt.secsTo(now) < kEntryLifetimeSeconds)
            m_memoryCache.insert(it.key(), *it);
    }
}

void SummaryCache::saveCache()
{
    QJsonObject o;
    for (auto it = m_memoryCache.cbegin(); it != m_memoryCache.cend(); ++it)
        o.insert(it.key(), it->toJson());
    m_defaults.setData(kCacheKey, QJsonDocument(o).toJson(QJsonDocument::Compact));
}

std::optional<AISummaryResult> SummaryCache::cachedSummary(const QString& key,
                                                           const QDateTime& itemLastUpdated) const
{
    const auto it = m_memoryCache.constFind(key);
    if (it == m_memoryCache.cend() || it->itemLastUpdated < itemLastUpdated)
        return std::nullopt;
    if (it->cachedAt.secsTo(m_clock.now()) > kEntryLifetimeSeconds)
        return std::nullopt;
    return it->summary;
}

void SummaryCache::store(const AISummaryResult& result, const QString& key,
                         const QDateTime& itemLastUpdated)
{
    const QDateTime now = m_clock.now();
    m_memoryCache.insert(key, {key, itemLastUpdated, now, result});
    pruneCache(m_memoryCache, now, kEntryLifetimeSeconds, m_maxEntries,
               [](const CachedSummary& entry) { return entry.cachedAt; });
    saveCache();
}

bool SummaryCache::isToday(const std::optional<QDateTime>& date) const
{
    return date && m_clock.local(*date).date() == m_clock.today();
}

qint64 SummaryCache::getDailyCount()
{
    if (!isToday(m_defaults.date(kDailyCountDateKey))) {
        m_defaults.setInteger(kDailyCountKey, 0);
        m_defaults.setDate(kDailyCountDateKey, m_clock.now());
    }
    return m_defaults.integer(kDailyCountKey).value_or(0);
}

std::optional<QDate> SummaryCache::reserveDailySlot(qint64 limit)
{
    const qint64 count = getDailyCount();
    if (count >= limit)
        return std::nullopt;
    m_defaults.setInteger(kDailyCountKey, count + 1);
    return m_clock.today();
}

void SummaryCache::releaseDailySlot(const QDate& day)
{
    // A slot of an earlier day went with that day's reset.
    if (day != m_clock.today() || !isToday(m_defaults.date(kDailyCountDateKey)))
        return;
    const qint64 count = m_defaults.integer(kDailyCountKey).value_or(0);
    m_defaults.setInteger(kDailyCountKey, std::max<qint64>(0, count - 1));
}

QString SummaryCache::currentTimePeriod() const
{
    const int hour = m_clock.local(m_clock.now()).time().hour();
    if (hour < 12)
        return QStringLiteral("morning");
    if (hour < 17)
        return QStringLiteral("afternoon");
    return QStringLiteral("evening");
}

std::optional<QString> SummaryCache::getMorningBrief(qint64 itemCount) const
{
    if (!isToday(m_defaults.date(kMorningBriefDateKey)))
        return std::nullopt;
    if (m_defaults.integer(kMorningBriefItemCountKey).value_or(0) != itemCount)
        return std::nullopt;
    if (m_defaults.string(kMorningBriefTimePeriodKey) != currentTimePeriod())
        return std::nullopt;
    const auto text = m_defaults.string(kMorningBriefKey);
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

void SummaryCache::saveMorningBrief(const QString& text, qint64 itemCount)
{
    m_defaults.setString(kMorningBriefKey, text);
    m_defaults.setDate(kMorningBriefDateKey, m_clock.now());
    m_defaults.setInteger(kMorningBriefItemCountKey, itemCount);
    m_defaults.setString(kMorningBriefTimePeriodKey, currentTimePeriod());
}

} // namespace ovra
