#include "ReflectionCache.h"

#include "UserDefaults.h"

namespace ovra {

namespace {

const QString kComponent = QStringLiteral("EveningReportViewModel");

} // namespace

ReflectionCache::ReflectionCache(UserDefaults& defaults) : m_defaults(defaults) {}

std::optional<QString> ReflectionCache::reflection(const QString& day, qint64 count) const
{
    const std::optional<QString> date = m_defaults.string(kDateKey);
    const std::optional<QString> text = m_defaults.string(kReflectionKey);
    if (date != day || m_defaults.integer(kCountKey).value_or(0) != count || !text ||
        text->isEmpty())
        return std::nullopt;
    return text;
}

void ReflectionCache::store(const QString& text, qint64 count, const QString& day)
{
    m_defaults.tryTransaction(kComponent, [&] {
        m_defaults.setString(kReflectionKey, text);
        m_defaults.setInteger(kCountKey, count);
        m_defaults.setString(kDateKey, day);
    });
}

void ReflectionCache::clear()
{
    m_defaults.tryTransaction(kComponent, [this] {
        for (const QString& key : {kReflectionKey, kCountKey, kDateKey})
            m_defaults.remove(key);
    });
}

} // namespace ovra
