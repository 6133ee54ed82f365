#pragma once

#include "Signal.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace ovra {

class UserDefaults;

/// A local source's last signals in UserDefaults: the JSON array under `key` and the time it
/// was made under `key` + "_timestamp".
class SignalCache
{
public:
    /// A cache younger than this (and not empty) is served without reading the files first.
    static constexpr qint64 kFreshnessSeconds = 300;

    SignalCache(UserDefaults& defaults, QString key);

    /// Reads both entries; false when nothing readable is stored (the cache stays empty).
    bool load();
    /// Writes both entries; an absent timestamp removes its entry.
    void save();
    /// Set, younger than the freshness interval (a time ahead of `now` counts), and not empty.
    bool isFresh(const QDateTime& now) const;

    QList<Signal> signalList;
    std::optional<QDateTime> timestamp;

private:
    UserDefaults& m_defaults;
    QString m_key;
};

} // namespace ovra
