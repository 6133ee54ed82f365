#include "RowPieces.h"

#include "Sqlite.h"

#include <QJsonDocument>
#include <utility>

namespace ovra::server {

RowPieces::RowPieces(SqliteDatabase& db, const TableDef& table, QString rowSql,
                     QList<SqlValue> values, QStringList select, QList<qint64> rowIds)
    : m_db(db), m_table(table), m_rowSql(std::move(rowSql)), m_values(std::move(values)),
      m_select(std::move(select)), m_rowIds(std::move(rowIds))
{}

QByteArray RowPieces::next()
{
    if (m_finished)
        return {};
    QByteArray piece;
    if (!std::exchange(m_begun, true))
        piece += '[';
    // Prepared for this piece alone: a statement kept between pieces would outlive the database
    // when the server ends with answers under way.
    SqliteStatement statement = m_db.prepare(m_rowSql);
    for (qsizetype i = 0; i < m_values.size(); ++i)
        RowCodec::bind(statement, int(i + 1), m_values[i]);
    const int rowIdIndex = int(m_values.size() + 1);
    while (m_next < m_rowIds.size() && piece.size() < kPieceBytes) {
        statement.reset();
        statement.bind(rowIdIndex, m_rowIds[m_next++]);
        if (!statement.step())
            continue;
        if (m_sent++ > 0)
            piece += ',';
        piece += QJsonDocument(RowCodec::project(RowCodec::row(m_table, statement, 1), m_select))
                     .toJson(QJsonDocument::Compact);
    }
    if (m_next == m_rowIds.size()) {
        m_finished = true;
        piece += ']';
    }
    return piece;
}

qint64 RowPieces::holds() const
{
    return (m_rowIds.size() - m_next) * qint64(sizeof(qint64));
}

} // namespace ovra::server
