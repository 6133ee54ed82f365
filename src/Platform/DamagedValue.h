#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace ovra {

class UserDefaults;

/// What the keys of `key`'s damaged copies start with.
inline QString damagedValuePrefix(const QString& key)
{
    return key + QStringLiteral(".damaged-");
}

/// Keeps the stored bytes of `key` that did not read whole under a key of their own,
/// "<key>.damaged-<UTC stamp>[-n]", so the next write of `key` loses nothing; logged under
/// `component`. False when nothing could be written.
bool keepDamagedValueAside(UserDefaults& defaults, const QString& key, const QByteArray& data,
                           const QDateTime& now, const QString& component);

} // namespace ovra
