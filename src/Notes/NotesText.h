#pragma once

#include <QDateTime>
#include <QString>

namespace ovra::notes {

/// A date as the log lines show it: UTC, "2026-12-15 14:00:00 +0000".
QString logDate(const QDateTime& t);
/// A new reminder or note id: an upper-case UUID.
QString newId();

} // namespace ovra::notes
