#pragma once

#include <QDateTime>
#include <QString>

namespace ovra {

/// The first 8 bytes of the SHA-256 of the UTF-8 text, as 16 lowercase hex digits: what the
/// local message records keep instead of raw handles, chat names and row numbers.
QString identifierHash(const QString& value);

/// The stable id of a database row: the hash of "<row>-<unix seconds>", the seconds written as
/// the shortest decimal that reads back the same, with ".0" when whole.
QString rowIdentifier(qint64 rowId, const QDateTime& date);

} // namespace ovra
