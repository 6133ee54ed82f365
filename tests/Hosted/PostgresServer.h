#pragma once

// A PostgreSQL 15 server of its own for one test: initdb in a temporary folder, started with
// pg_ctl on a unix socket in that folder (no TCP), stopped and removed with the object. Run as
// root, the server runs as "nobody", since PostgreSQL refuses root. SQL goes through psql.
//
//   PostgresServer pg;                    // started; check pg.isRunning() / pg.problem()
//   pg.runFile(path[, login])             // as the superuser or `login`, stops at the first error
//   pg.run("select 1")                    // -> {error, sqlState, rows}
//   pg.run(sql, Session::user(id))        // as role authenticated with {"sub": id} claims

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace ovra::test {

class PostgresServer
{
public:
    /// Who a statement runs as: the superuser, or an API role with the request's JWT claims.
    struct Session
    {
        QString role;
        QString userId;

        static Session superuser() { return {}; }
        static Session anon() { return {"anon", {}}; }
        static Session user(const QString& id) { return {"authenticated", id}; }
        static Session service() { return {"service_role", {}}; }
    };

    struct Result
    {
        /// Empty on success; else PostgreSQL's message of the first error.
        QString error;
        /// The error's SQLSTATE ("42501").
        QString sqlState;
        /// One tab-separated line per row of the last statement that returned rows.
        QStringList rows;

        bool ok() const { return error.isEmpty(); }
    };

    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool isRunning() const { return m_running; }
    QString problem() const { return m_problem; }

    /// Runs `sql` (one or more statements) in one transaction as `who`.
    Result run(const QString& sql, const Session& who = Session::superuser()) const;
    /// Runs each query (one column) in a transaction of its own as its session, all through one
    /// connection; a failing one fails alone.
    QList<Result> runEach(const QList<QPair<QString, Session>>& queries) const;
    /// Runs the file as `login` (by default the superuser), stopping at the first error.
    Result runFile(const QString& path, const QString& login = kSuperuser) const;

    static constexpr const char* kSuperuser = "supabase_admin";

private:
    Result psql(const QStringList& arguments, const QByteArray& input,
                const QString& login = kSuperuser) const;
    /// Runs a server program, as "nobody" when this process is root.
    bool runProgram(const QString& program, const QStringList& arguments);

    QTemporaryDir m_dir;
    QString m_socketDir;
    QString m_dataDir;
    bool m_running = false;
    QString m_problem;
};

/// `text` as an SQL string literal.
QString sqlText(const QString& text);

} // namespace ovra::test

// Readable QString values in test failures.
void PrintTo(const QString& text, std::ostream* out);
