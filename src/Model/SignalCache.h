#pragma once

#include "Signal.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace ovra {

class UserDefaults;

/// A source's last signals in UserDefaults: the JSON array under `key` and the time it
/// was made under `key` + "_timestamp".
class SignalCache
{
public:
    /// A cache younger than this (and not empty) is served without asking the source first.
    static constexpr qint64 kFreshnessSeconds = 300;

    SignalCache(UserDefaults& defaults, QString key);

    /// Reads both entries; false when nothing readable is stored (the cache stays empty).
    bool load();
    /// Writes both entries; an absent timestamp removes its entry.
    void save();
    /// Writes both entries as one transaction; a failure is logged under `what`, not thrown.
    void trySave(const QString& what);
    /// Set, younger than the freshness interval (a time ahead of `now` counts), and not empty.
    bool isFresh(const QDateTime& now) const;

    QList<Signal> signalList;
    std::optional<QDateTime> timestamp;

private:
    UserDefaults& m_defaults;
    QString m_key;
};

} // namespace ovra
