#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace ovra::serviceDate {

/// The date texts of the services' replies, read by digits and never through a locale.

/// RFC 3339 internet date-time with a zone designator ("Z" or an offset, "+00:00" or the
/// "+0000" some services send), fraction optional.
std::optional<QDateTime> parseDateTime(const QString& text);
/// A date-time as above; without a zone designator, the wall-clock time in `zone` (a "floating"
/// time, as a service sends it for the user's own day).
std::optional<QDateTime> parseLocalDateTime(const QString& text, const QTimeZone& zone);
/// A date-time as above, else a bare "yyyy-MM-dd" taken as the start of that calendar day in
/// `dayZone`. A due date without a time is a day on the user's calendar, so pass the local zone
/// for dues; record time stamps pass UTC.
std::optional<QDateTime> parse(const QString& text, const QTimeZone& dayZone);

/// A required date field read by parse(); throws DecodeError ("Cannot decode date: <text>").
QDateTime require(const QJsonObject& o, const QString& key, const QTimeZone& dayZone);
/// The same for an optional field (missing or null: none); a text that is no date throws.
std::optional<QDateTime> optional(const QJsonObject& o, const QString& key,
                                  const QTimeZone& dayZone);

} // namespace ovra::serviceDate
