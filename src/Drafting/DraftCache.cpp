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
{
    load();
}

std::optional<CachedDraft> DraftCache::cachedDraft(const QString& itemKey) const
{
    const auto it = m_cache.constFind(itemKey);
    if (it == m_cache.constEnd())
        return std::nullopt;
    return *it;
}

void DraftCache::insert(const QString& itemKey, const CachedDraft& draft)
{
    m_cache.insert(itemKey, draft);
    persist();
}

void DraftCache::remove(const QString& itemKey)
{
    m_cache.remove(itemKey);
    persist();
}

void DraftCache::clear()
{
    m_cache.clear();
    m_defaults.tryTransaction(kComponent, [this] {
        m_defaults.remove(kCacheKey);
        m_defaults.removeWithPrefix(damagedValuePrefix(kCacheKey));
    });
}

// The map is read whole or not at all; a value that does not read is moved aside under its own
// key, so the next write, which holds only the new drafts, loses none of the user's text, and
// the next launch does not copy it again.
void DraftCache::load()
{
    const std::optional<QByteArray> data = m_defaults.data(kCacheKey);
    if (!data)
        return;
    QHash<QString, CachedDraft> loaded;
    try {
        loaded = json::decodeObject<CachedDraft>(json::parseObject(*data), CachedDraft::fromJson);
    } catch (const DecodeError&) {
        if (keepDamagedValueAside(m_defaults, kCacheKey, *data, m_clock.now(), kComponent))
            m_defaults.tryTransaction(kComponent, [this] { m_defaults.remove(kCacheKey); });
        return;
    }
    m_cache = std::move(loaded);
}

void DraftCache::persist()
{
    QJsonObject entries;
    for (auto it = m_cache.constBegin(); it != m_cache.constEnd(); ++it)
        entries.insert(it.key(), it.value().toJson());
    const QByteArray data = QJsonDocument(entries).toJson(QJsonDocument::Compact);
    m_defaults.tryTransaction(kComponent, [&] { m_defaults.setData(kCacheKey, data); });
}

} // namespace ovra
