#pragma once

#include "ApiResponse.h"
#include "Caller.h"
#include "RestQuery.h"
#include "RowCodec.h"
#include "WriteBound.h"

#include <QJsonArray>
#include <QObject>

namespace ovra {
class Clock;
class SqliteDatabase;
class SqliteStatement;
} // namespace ovra

namespace ovra::server {

/// The table interface (/rest/v1/<table>): select, insert, upsert, update and delete, every row
/// scoped to the calling user. Names come from the schema; values are always bound. What one
/// write holds is bounded by `maxWriteBytes` (see WriteBound).
class RestService : public QObject
{
    Q_OBJECT

public:
    RestService(SqliteDatabase& db, Clock& clock, qint64 maxWriteBytes, QObject* parent = nullptr);

    /// `single`: the caller asked for one object (Accept: application/vnd.pgrst.object+json).
    ApiResponse handle(const QByteArray& method, const QString& table, const QUrlQuery& query,
                       const QByteArray& prefer, const QByteArray& body, const Caller& caller,
                       bool single = false);

Q_SIGNALS:
    /// After a committed change; `type` is "INSERT", "UPDATE" or "DELETE".
    void rowChanged(const QString& table, const QString& type, const QJsonObject& record,
                    const QJsonObject& oldRecord);

private:
    struct Change
    {
        QString type;
        QJsonObject record;
        QJsonObject oldRecord;
    };
    struct StoredRow
    {
        qint64 rowId = 0;
        QJsonObject values;
    };
    using Values = QList<QPair<const Column*, SqlValue>>;
    /// Member name -> number literal as sent, of one row of the body.
    using NumberTexts = QHash<QString, QByteArray>;

    /// The rows of the caller that `filters` pass: a WHERE clause and its values.
    struct Selection
    {
        QString sql;
        QList<SqlValue> values;
    };

    static Selection selection(const TableDef& table, const QList<Filter>& filters,
                               const Caller& caller);
    /// The rows `where` selects, in the order `query` asks, up to its limit.
    QList<qint64> matchingRowIds(const TableDef& table, const RestQuery& query,
                                 const Selection& where);
    /// A table read: its rows are made into the answer as the client takes them.
    ApiResponse read(const TableDef& table, const RestQuery& query, const Caller& caller,
                     bool single);
    /// The caller's rows that `filters` pass, each counted by `bound` before it is read.
    QList<StoredRow> fetch(const TableDef& table, const QList<Filter>& filters,
                           const Caller& caller, WriteBound& bound);
    void insert(const TableDef& table, const RestQuery& query, const Prefer& prefer,
                const QJsonArray& rows, const QList<NumberTexts>& numbers, const Caller& caller,
                WriteBound& bound, QList<Change>& changes);
    void update(const TableDef& table, const RestQuery& query, const QJsonObject& patch,
                const NumberTexts& numbers, const Caller& caller, WriteBound& bound,
                QList<Change>& changes);
    void remove(const TableDef& table, const RestQuery& query, const Caller& caller,
                WriteBound& bound, QList<Change>& changes);

    Values convertPatch(const TableDef& table, const QJsonObject& patch, const NumberTexts& numbers,
                        const Caller& caller);
    void checkReferences(const TableDef& table, const Values& values, const Caller& caller);
    /// The row whose `key` columns hold `values`, whoever owns it.
    std::optional<qint64> findByKey(const TableDef& table, const QStringList& key,
                                    const Values& values);
    void writeInsert(const TableDef& table, const Values& values);
    void writeUpdate(const TableDef& table, qint64 rowId, Values values);
    /// Selects the table's columns of the row `rowId`, from index 1 on.
    SqliteStatement rowStatement(const TableDef& table, qint64 rowId);
    StoredRow reload(const TableDef& table, qint64 rowId);
    /// reload(), the row counted by `bound` before it is read.
    StoredRow reload(const TableDef& table, qint64 rowId, WriteBound& bound);
    /// Whether the row `rowId` is the caller's.
    bool isOwn(const TableDef& table, qint64 rowId, const Caller& caller);

    SqliteDatabase& m_db;
    Clock& m_clock;
    qint64 m_maxWriteBytes;
};

} // namespace ovra::server
