#pragma once

#include "BodyPieces.h"
#include "RowCodec.h"

#include <QList>
#include <QStringList>

namespace ovra {
class SqliteDatabase;
} // namespace ovra

namespace ovra::server {

/// The rows of a table read as the JSON array of its answer, made a piece at a time: which rows
/// match is found at once, and each row is read as its piece is made, so a row changed since is
/// sent as it is then, and one gone, or no longer matching, is left out.
class RowPieces : public BodyPieces
{
public:
    /// A piece ends with the first row that takes it to this size.
    static constexpr qsizetype kPieceBytes = 64 * 1024;

    /// `rowSql` selects a row's rowid and the table's columns, the rowid bound last, after
    /// `values`.
    RowPieces(SqliteDatabase& db, const TableDef& table, QString rowSql, QList<SqlValue> values,
              QStringList select, QList<qint64> rowIds);

    QByteArray next() override;
    qint64 holds() const override;
    /// Every piece was made.
    bool finished() const { return m_finished; }

private:
    SqliteDatabase& m_db;
    const TableDef& m_table;
    QString m_rowSql;
    QList<SqlValue> m_values;
    QStringList m_select;
    QList<qint64> m_rowIds;
    qsizetype m_next = 0;
    qsizetype m_sent = 0;
    bool m_begun = false;
    bool m_finished = false;
};

} // namespace ovra::server
