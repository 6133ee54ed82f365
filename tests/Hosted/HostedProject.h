#pragma once

// A hosted project's database from scratch: PostgreSQL with the platform's stand-in (roles, auth
// schema, default privileges, realtime publication) and every migration of deploy/hosted applied
// in order; and rows built from ovra-server's table descriptions.

#include "PostgresServer.h"
#include "TableSchema.h"

#include <QJsonObject>
#include <QList>
#include <QPair>

namespace ovra::test {

class HostedProject
{
public:
    HostedProject();

    /// Empty when the database is up and migrated.
    QString problem() const { return m_problem; }
    const PostgresServer& db() const { return m_db; }

    /// A new user of auth.users; returns its id.
    QString addUser(const QString& email) const;

private:
    PostgresServer m_db;
    QString m_problem;
};

/// Columns and SQL values of a row of `table` owned by `userId`: the columns that must be given
/// (`tag` makes the texts differ between rows); `account_id` takes `accountId`, or when that is
/// empty the user's first connected account.
class RowValues
{
public:
    RowValues(const server::TableDef& table, const QString& userId, const QString& accountId,
              const QString& tag);

    void set(const QString& column, const QString& sqlValue);
    QString insertSql() const;
    /// The same row as JSON for ovra-server's table interface.
    QJsonObject json() const;

private:
    const server::TableDef& m_table;
    QList<QPair<QString, QString>> m_values;
    QJsonObject m_json;
};

} // namespace ovra::test
