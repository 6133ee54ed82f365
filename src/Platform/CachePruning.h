#pragma once

#include <QDateTime>
#include <QHash>
#include <algorithm>
#include <utility>
#include <vector>

namespace ovra {

/// Keeps a timestamped cache bounded: drops the entries that are `maxAgeSeconds` old or older,
/// then the oldest ones until at most `cap` remain. `stampOf(value)` is an entry's time.
template <typename Key, typename Value, typename StampOf>
void pruneCache(QHash<Key, Value>& cache, const QDateTime& now, qint64 maxAgeSeconds, qsizetype cap,
                StampOf stampOf)
{
    const QDateTime cutoff = now.addSecs(-maxAgeSeconds);
    cache.removeIf(
        [&](typename QHash<Key, Value>::iterator it) { return stampOf(it.value()) <= cutoff; });
    if (cache.size() <= cap)
        return;
    std::vector<std::pair<QDateTime, Key>> byAge;
    byAge.reserve(std::size_t(cache.size()));
    for (auto it = cache.cbegin(); it != cache.cend(); ++it)
        byAge.emplace_back(stampOf(it.value()), it.key());
    const auto excess = std::ptrdiff_t(cache.size() - cap);
    std::nth_element(byAge.begin(), byAge.begin() + excess - 1, byAge.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto it = byAge.begin(); it != byAge.begin() + excess; ++it)
        cache.remove(it->second);
}

} // namespace ovra
