#pragma once

#include "LocalMessage.h"
#include "MessagesFeatureStatus.h"

#include <QList>
#include <functional>
#include <memory>
#include <optional>

namespace ovra {

class Clock;
class SqliteDatabase;
class SqliteError;
class SqliteStatement;

/// Reads text messages from the local Messages database ("chat.db"), strictly read-only: an
/// incremental read by row number for the index and a recent read by date for the source.
/// One thread at a time; the schema check is remembered per file for the process.
class MessagesDBReader
{
public:
    using NameLookup = std::function<QString(const QString& handle)>;

    /// A batch of the incremental read.
    struct Batch
    {
        QList<LocalMessage> messages;
        /// The last row the query stepped over, kept or skipped; none when it found no row.
        std::optional<qint64> lastRowId;
        /// How many rows the query gave (the batch is full when it equals the limit).
        int rowCount = 0;
    };

    MessagesDBReader(QString path, const Clock& clock, NameLookup names);
    ~MessagesDBReader();

    static inline const QString kBusyText =
        QStringLiteral("Messages database is busy. Try again later.");
    static inline const QString kDamagedText =
        QStringLiteral("Messages database is damaged and cannot be read.");

    /// ready, noAccess (missing, unreadable), schemaChanged (a table or column the queries use
    /// is missing), or an error: busy (its application held a lock past the wait) or damaged.
    MessagesFeatureStatus openConnection();
    void closeConnection();

    /// Text messages with rows above `sinceRowId`, oldest first, at most `limit`. Throws
    /// SqliteError when the query fails.
    Batch fetchMessages(std::optional<qint64> sinceRowId, int limit);
    /// Text messages of the last `hours`, newest first. Throws SqliteError.
    QList<LocalMessage> fetchRecentMessages(int hours, int limit);
    /// The largest message row; none when empty or not open. Throws SqliteError.
    std::optional<qint64> maxRowId();

    /// Dates are counted from 2001-01-01 in seconds (older files) or nanoseconds; the
    /// magnitude tells which. A missing or implausible date reads as now.
    static QDateTime decodeMessageDate(qint64 raw, const QDateTime& now);
    /// The decoded date, or none when it is missing or implausible.
    static std::optional<QDateTime> plausibleDate(qint64 raw, const QDateTime& now);
    /// Forgets the files whose schema failed (tests).
    static void forgetSchemaChecks();
    /// What a failed open or read means for the user: busy, damaged or no access.
    static MessagesFeatureStatus failureStatus(const SqliteError& error);

private:
    /// A failed check is remembered for the path; a passed one is checked again at each open.
    bool checkSchema();
    bool validateSchema();
    QList<LocalMessage> collect(SqliteStatement& statement, Batch* batch);
    std::optional<LocalMessage> parseRow(const SqliteStatement& row, const QDateTime& now) const;

    QString m_path;
    const Clock& m_clock;
    NameLookup m_names;
    std::unique_ptr<SqliteDatabase> m_db;
};

} // namespace ovra
