#include "SignalCache.h"

#include "Json.h"
#include "UserDefaults.h"

#include <QJsonDocument>

namespace ovra {

SignalCache::SignalCache(UserDefaults& defaults, QString key)
    : m_defaults(defaults), m_key(std::move(key))
{}

bool SignalCache::load()
{
    const auto data = m_defaults.data(m_key);
    if (!data)
        return false;
    try {
        signalList = Signal::listFromJson(json::parseArray(*data));
    } catch (const DecodeError&) {
        return false;
    }
    timestamp = m_defaults.date(m_key + QStringLiteral("_timestamp"));
    return true;
}

void SignalCache::save()
{
    m_defaults.setData(
        m_key, QJsonDocument(Signal::listToJson(signalList)).toJson(QJsonDocument::Compact));
    if (timestamp)
        m_defaults.setDate(m_key + QStringLiteral("_timestamp"), *timestamp);
    else
        m_defaults.remove(m_key + QStringLiteral("_timestamp"));
}

void SignalCache::trySave(const QString& what)
{
    m_defaults.tryTransaction(what, [this] { save(); });
}

bool SignalCache::isFresh(const QDateTime& now) const
{
    return timestamp && timestamp->msecsTo(now) < kFreshnessSeconds * 1000 && !signalList.isEmpty();
}

} // namespace ovra
