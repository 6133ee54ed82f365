#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <optional>

namespace ovra::cloudTimestamp {

/// UTC with milliseconds and no zone designator ("2026-03-04T05:06:07.000").
QString write(const QDateTime& t);
/// A back-end timestamp column; a text that does not parse throws DecodeError.
QDateTime require(const QJsonObject& row, const QString& key);
std::optional<QDateTime> optional(const QJsonObject& row, const QString& key);

} // namespace ovra::cloudTimestamp
