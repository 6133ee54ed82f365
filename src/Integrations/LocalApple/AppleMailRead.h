#pragma once

#include "AppleMailDBReader.h"

#include <QFuture>

namespace ovra {

/// What one visit to the Mail database found.
struct AppleMailRead
{
    /// ready when the file opened and every query ran; otherwise why not.
    AppleMailFeatureStatus status;
    QList<LocalMailMessage> messages;
    std::optional<qint64> maxRowId;
};

/// Opens the database at `envelopePath` on a worker thread, reads the actionable messages of
/// the last 48 hours (at most `limit`; none with `limit` 0, which only tests the file) and the
/// largest row, and closes it. A query that fails is an error status, never an empty success.
/// `clock` and `names` must stay alive and be safe to call from that thread.
QFuture<AppleMailRead> readAppleMail(const QString& envelopePath, const Clock& clock,
                                     const AppleMailDBReader::NameLookup& names, int limit);

/// The error a failed query leaves behind.
inline const QString kMailReadFailedText = QStringLiteral("Cannot access Mail database");

} // namespace ovra
