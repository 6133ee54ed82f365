// The hosted project's migrations against ovra-server's own table descriptions and answers: the
// same tables, columns, types, defaults, keys and realtime tables, and a broken key answered with
// the same code and text by both back ends.
#include "HostedProject.h"
#include "ServerFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QSet>
#include <gtest/gtest.h>

using ovra::server::Column;
using ovra::server::TableDef;
namespace TableSchema = ovra::server::TableSchema;
using ovra::test::HostedProject;
using ovra::test::PostgresServer;
using ovra::test::RowValues;
using ovra::test::ServerFixture;
using ovra::test::sqlText;

namespace {
// Tables the functions keep their state in; ovra-server keeps that state itself.
const QSet<QString> kFunctionState{"oauth_states", "oauth_sessions", "ai_usage"};

QString describe(const Column& c)
{
    return QStringLiteral("%1 %2%3%4")
        .arg(c.name, TableSchema::typeName(c.type), c.notNull ? " not null" : "",
             c.fill != Column::Fill::None ? " default" : "");
}

QString keyText(QStringList columns)
{
    columns.sort();
    return columns.join(',');
}

/// "users:p:id", "account_tokens:f:account_id>connected_accounts/c", ... as ovra-server has them.
QStringList expectedKeys()
{
    QStringList keys;
    for (const TableDef& t : TableSchema::tables()) {
        for (qsizetype i = 0; i < t.uniqueKeys.size(); ++i)
            keys.append(t.name + (i == 0 ? ":p:" : ":u:") + keyText(t.uniqueKeys[i]));
        for (const auto& ref : t.references)
            keys.append(t.name + ":f:" + ref.column + '>' + ref.table + "/c");
    }
    keys.sort();
    return keys;
}

/// The message of the error in `body` ({code, message}), prefixed with its code.
QString restError(const ServerFixture::Reply& reply)
{
    const QJsonObject error = reply.object();
    return error.value("code").toString() + ' ' + error.value("message").toString();
}

class HostedSchema : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(project.problem().isEmpty()) << project.problem().toStdString();
    }

    QStringList query(const QString& sql)
    {
        const PostgresServer::Result r = project.db().run(sql);
        EXPECT_TRUE(r.ok()) << r.error.toStdString();
        return r.rows;
    }

    HostedProject project;
};
} // namespace

TEST_F(HostedSchema, EveryTableHasOvraServersColumnsTypesAndDefaultsInOrder)
{
    const QStringList rows = query(
        "select c.relname, a.attname || ' ' || t.typname || case when a.attnotnull then ' not "
        "null' else '' end || case when a.atthasdef then ' default' else '' end "
        "from pg_attribute a join pg_class c on c.oid = a.attrelid "
        "join pg_namespace n on n.oid = c.relnamespace join pg_type t on t.oid = a.atttypid "
        "where n.nspname = 'public' and c.relkind = 'r' and a.attnum > 0 and not a.attisdropped "
        "order by c.relname, a.attnum");
    QMap<QString, QStringList> migrated;
    for (const QString& row : rows)
        if (!kFunctionState.contains(row.section('\t', 0, 0)))
            migrated[row.section('\t', 0, 0)].append(row.section('\t', 1));
    QMap<QString, QStringList> served;
    for (const TableDef& t : TableSchema::tables())
        for (const Column& c : t.columns)
            served[t.name].append(describe(c));
    EXPECT_EQ(migrated.keys(), served.keys());
    for (auto it = served.begin(); it != served.end(); ++it)
        EXPECT_EQ(migrated.value(it.key()), it.value()) << it.key().toStdString();
}

TEST_F(HostedSchema, KeysReferencesAndRealtimeTablesAreOvraServers)
{
    // Keys within the public schema; the references to auth.users are the platform's own.
    QStringList keys = query(
        "select c.relname || ':' || k.contype::text || ':' || "
        "(select string_agg(a.attname, ',' order by a.attname) from unnest(k.conkey) col "
        " join pg_attribute a on a.attrelid = k.conrelid and a.attnum = col) || "
        "case when k.contype = 'f' then '>' || f.relname || '/' || k.confdeltype::text else '' end "
        "from pg_constraint k join pg_class c on c.oid = k.conrelid "
        "join pg_namespace n on n.oid = c.relnamespace "
        "left join pg_class f on f.oid = k.confrelid "
        "left join pg_namespace fn on fn.oid = f.relnamespace "
        "where n.nspname = 'public' and k.contype in ('p', 'u', 'f') "
        "and (k.contype <> 'f' or fn.nspname = 'public')");
    keys.removeIf([](const QString& k) { return kFunctionState.contains(k.section(':', 0, 0)); });
    keys.sort();
    EXPECT_EQ(keys, expectedKeys());

    QStringList realtime;
    for (const TableDef& t : TableSchema::tables())
        if (t.realtime)
            realtime.append(t.name);
    EXPECT_EQ(query("select tablename from pg_publication_tables where pubname = "
                    "'supabase_realtime' and schemaname = 'public' order by tablename"),
              realtime);
}

TEST_F(HostedSchema, FilledColumnsGetOvraServersValuesAndUpdatesStampTheirTime)
{
    const QString user = project.addUser("ada@example.com");
    // A row of each table with only the columns that must be given; then, for each column an
    // update stamps, an update that sets it (kept) and one that leaves it alone (moved on).
    QString script;
    for (const TableDef& t : TableSchema::tables()) {
        const QString table = "public." + t.name;
        script +=
            RowValues(t, user, {}, "fill").insertSql() + " returning to_jsonb(" + t.name + ".*);\n";
        for (const Column& c : t.columns)
            if (c.touchOnUpdate)
                script += QStringLiteral("update %1 set %2 = '2001-01-01 00:00:00+00';\n"
                                         "select %2 = '2001-01-01 00:00:00+00' from %1;\n"
                                         "update %1 set %3 = %3;\n"
                                         "select %2 > now() - interval '1 hour' from %1;\n")
                              .arg(table, c.name, t.ownerColumn);
    }
    const QStringList rows = query(script);
    auto row = rows.begin();
    for (const TableDef& t : TableSchema::tables()) {
        SCOPED_TRACE(t.name.toStdString());
        ASSERT_NE(row, rows.end());
        const QJsonObject made = QJsonDocument::fromJson((row++)->toUtf8()).object();
        for (const Column& c : t.columns) {
            SCOPED_TRACE(c.name.toStdString());
            if (c.fill == Column::Fill::Value) {
                EXPECT_EQ(made.value(c.name), c.fillValue);
            } else if (c.fill != Column::Fill::None) {
                EXPECT_FALSE(made.value(c.name).toString().isEmpty());
            }
            if (c.touchOnUpdate) {
                ASSERT_LT(std::distance(rows.begin(), row) + 1, rows.size());
                EXPECT_EQ(*row++, "t");
                EXPECT_EQ(*row++, "t");
            }
        }
    }
    EXPECT_EQ(row, rows.end());
}

TEST_F(HostedSchema, ABrokenKeyIsAnsweredAsOvraServerAnswersIt)
{
    ServerFixture server;
    ASSERT_TRUE(server.isRunning());
    const QJsonObject session = server.signUp("ada@example.com", "secret-pass");
    const QString token = session.value("access_token").toString();
    const QString user = session.value("user").toObject().value("id").toString();
    ASSERT_TRUE(project.db()
                    .run("insert into auth.users (id, email) values (" + sqlText(user) +
                         ", 'ada@example.com')")
                    .ok());

    // The same row sent twice to each back end: every table has a key that this breaks.
    QString localAccount;
    QStringList localErrors;
    QList<QPair<QString, PostgresServer::Session>> inserts;
    for (const TableDef& t : TableSchema::tables()) {
        SCOPED_TRACE(t.name.toStdString());
        const RowValues local(t, user, localAccount, "dup");
        const auto post = [&] {
            return server.request("POST", "/rest/v1/" + t.name, QJsonDocument(local.json()), token,
                                  {{"Prefer", "return=representation"}});
        };
        const auto first = post();
        ASSERT_EQ(first.status, 201) << first.body.constData();
        if (t.name == "connected_accounts")
            localAccount = first.json().array().first().toObject().value("id").toString();
        const auto again = post();
        EXPECT_EQ(again.status, 409);
        localErrors.append(restError(again));
        const QString insert = RowValues(t, user, {}, "dup").insertSql() + " returning id";
        inserts += {{insert, PostgresServer::Session::user(user)},
                    {insert, PostgresServer::Session::user(user)}};
    }
    const QList<PostgresServer::Result> hosted = project.db().runEach(inserts);
    ASSERT_EQ(hosted.size(), 2 * localErrors.size());
    for (qsizetype i = 0; i < localErrors.size(); ++i) {
        SCOPED_TRACE(TableSchema::tables()[i].name.toStdString());
        EXPECT_TRUE(hosted[2 * i].ok()) << hosted[2 * i].error.toStdString();
        EXPECT_EQ(localErrors[i], hosted[2 * i + 1].sqlState + ' ' + hosted[2 * i + 1].error);
    }

    // A token for an account that does not exist breaks the reference, named alike.
    const TableDef& tokens = *TableSchema::find("account_tokens");
    RowValues orphan(tokens, user, "00000000-0000-4000-8000-000000000000", "orphan");
    const auto local =
        server.request("POST", "/rest/v1/account_tokens", QJsonDocument(orphan.json()), token);
    const auto refused = project.db().run(orphan.insertSql());
    EXPECT_EQ(local.status, 409);
    EXPECT_EQ(restError(local), refused.sqlState + ' ' + refused.error);
}
