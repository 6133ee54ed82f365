#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace ovra::server {

enum class ColumnType
{
    Uuid,
    Text,
    Integer,
    Boolean,
    Timestamp,
    Date,
    Json,
    TextArray
};

/// One column of a table the REST interface serves.
struct Column
{
    QString name;
    ColumnType type = ColumnType::Text;
    bool notNull = false;
    /// Filled by the server on insert when the row leaves it out.
    enum class Fill
    {
        None,
        NewUuid,
        Now,
        Value
    } fill = Fill::None;
    QJsonValue fillValue;
    /// Set to now by every update that does not set it itself.
    bool touchOnUpdate = false;
};

/// A row of this table must point at a row of `table` that the same user owns.
struct Reference
{
    QString column;
    QString table;
};

/// A table of the public schema: its columns, unique keys, owner column and realtime flag.
struct TableDef
{
    QString name;
    /// The column that holds the owning user's id ("user_id", or "id" for users).
    QString ownerColumn;
    QList<Column> columns;
    /// The primary key comes first.
    QList<QStringList> uniqueKeys;
    QList<Reference> references;
    bool realtime = false;
    /// Triggers every write of the table obeys, whoever sends it (CREATE TRIGGER IF NOT EXISTS).
    QStringList triggers;

    const Column* column(const QString& name) const;
    bool isUniqueKey(QStringList columns) const;
    QString createSql() const;
};

/// The tables ovra-server offers, each row scoped to its owner.
namespace TableSchema {
const QList<TableDef>& tables();
/// nullptr for a name that is not a table of the schema.
const TableDef* find(const QString& name);
QString typeName(ColumnType type);
} // namespace TableSchema

} // namespace ovra::server
