#include "DraftCache.h"

#include "Clock.h"
#include "DamagedValue.h"
#include "Json.h"
#include "JsonMap.h"
#include "UserDefaults.h"

#include <QJsonDocument>

namespace ovra {

namespace {

const QString kComponent = QStringLiteral("DraftCache");

} // namespace

DraftCache::DraftCache(UserDefaults& defaults, const Clock& clock)
    : m_defaults(defaults), m_clock(clock)
{}

std::optional<CachedDraft> DraftCache::cachedDraft(const QString& itemKey) const
{
    const QHash<QString, CachedDraft>& cache = entries();
    const auto it = cache.constFind(itemKey);
    if (it == cache.constEnd())
        return std::nullopt;
    return *it;
}

void DraftCache::insert(const QString& itemKey, const CachedDraft& draft)
{
    entries().insert(itemKey, draft);
    persist();
}

void DraftCache::remove(const QString& itemKey)
{
    entries().remove(itemKey);
    persist();
}

// Nothing needs reading: the stored map and its damaged copies all go.
void DraftCache::clear()
{
    m_cache.emplace();
    m_defaults.tryTransaction(kComponent, [this] {
        m_defaults.remove(kCacheKey);
        m_defaults.removeWithPrefix(damagedValuePrefix(kCacheKey));
    });
}

// The map is read whole or not at all; a value that does not read is moved aside under its own
// key, so the next write, which holds only the new drafts, loses none of the user's text, and
// the next launch does not copy it again.
QHash<QString, CachedDraft>& DraftCache::entries() const
{
    if (!m_cache)
        m_cache = load();
    return *m_cache;
}

QHash<QString, CachedDraft> DraftCache::load() const
{
    const std::optional<QByteArray> data = m_defaults.data(kCacheKey);
    if (!data)
        return {};
    try {
        return json::decodeObject<CachedDraft>(json::parseObject(*data), CachedDraft::fromJson);
    } catch (const DecodeError&) {
        if (keepDamagedValueAside(m_defaults, kCacheKey, *data, m_clock.now(), kComponent))
            m_defaults.tryTransaction(kComponent, [this] { m_defaults.remove(kCacheKey); });
        return {};
    }
}

void DraftCache::persist()
{
    QJsonObject stored;
    for (auto it = m_cache->constBegin(); it != m_cache->constEnd(); ++it)
        stored.insert(it.key(), it.value().toJson());
    const QByteArray data = QJsonDocument(stored).toJson(QJsonDocument::Compact);
    m_defaults.tryTransaction(kComponent, [&] { m_defaults.setData(kCacheKey, data); });
}

} // namespace ovra
