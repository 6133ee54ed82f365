#pragma once

#include "MessagesDBReader.h"

#include <QFuture>

namespace ovra {

/// What one visit to the Messages database found.
struct MessagesRead
{
    /// ready when the file opened and the query ran; otherwise why not.
    MessagesFeatureStatus status;
    MessagesDBReader::Batch batch;
    QList<LocalMessage> recent;
};

/// The error a failed query leaves behind.
inline const QString kMessagesReadFailedText = QStringLiteral("Cannot read Messages database");

/// On a worker thread: opens the file and reads the rows after `sinceRowId` (at most `limit`;
/// with `limit` 0 it only tests the file). `clock` and `names` must outlive the read.
QFuture<MessagesRead> readMessagesBatch(const QString& path, const Clock& clock,
                                        const MessagesDBReader::NameLookup& names,
                                        std::optional<qint64> sinceRowId, int limit);
/// On a worker thread: the messages of the last 48 hours, newest first, at most 200.
QFuture<MessagesRead> readRecentMessages(const QString& path, const Clock& clock,
                                         const MessagesDBReader::NameLookup& names);

} // namespace ovra
