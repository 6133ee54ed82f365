#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

/// ISO 8601 dates in the engine's JSON files (whole seconds, UTC, "Z").
namespace ovra::isodate {

/// Throws DecodeError when the key is missing or not a readable date.
QDateTime require(const QJsonObject& o, const QString& key);
/// None when missing or null; throws DecodeError when present but unreadable.
std::optional<QDateTime> optional(const QJsonObject& o, const QString& key);
/// Writes `value` under `key` only when present.
void put(QJsonObject& o, const QString& key, const std::optional<QDateTime>& value);

} // namespace ovra::isodate
