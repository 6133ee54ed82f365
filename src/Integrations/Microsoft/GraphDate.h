#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace ovra::graphDate {

/// The date texts of Graph replies: RFC 3339 with or without a fraction (a zone required),
/// a bare "yyyy-MM-dd" (midnight UTC), or seven fractional digits without a zone (UTC).
std::optional<QDateTime> parse(const QString& text);
/// "yyyy-MM-ddTHH:mm:ss.fffffff" as wall-clock time in `zone`.
std::optional<QDateTime> parseWallClock(const QString& text, const QTimeZone& zone);

/// A required Date field: a string read by parse(); throws DecodeError otherwise
/// ("Cannot decode date: <text>").
QDateTime require(const QJsonObject& o, const QString& key);
/// The same for an optional field (missing or null: none).
std::optional<QDateTime> optional(const QJsonObject& o, const QString& key);

} // namespace ovra::graphDate
