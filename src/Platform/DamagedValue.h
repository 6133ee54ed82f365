#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace ovra {

class UserDefaults;

/// Keeps the stored bytes of `key` that did not read whole under a key of their own,
/// "<key>.damaged-<UTC stamp>[-n]", so the next write of `key` loses nothing; logged under
/// `component`.
void keepDamagedValueAside(UserDefaults& defaults, const QString& key, const QByteArray& data,
                           const QDateTime& now, const QString& component);

} // namespace ovra
