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
const QSet<QString> kFunctionState{"oauth_states", "oauth_slack_sessions", "ai_usage"};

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
    QString account;
    for (const TableDef& t : TableSchema::tables()) {
        SCOPED_TRACE(t.name.toStdString());
        const QStringList made = query(RowValues(t, user, account, "fill").insertSql() +
                                       " returning id, to_jsonb(" + t.name + ".*)");
        ASSERT_EQ(made.size(), 1);
        const QString id = made.first().section('\t', 0, 0);
        if (t.name == "connected_accounts")
            account = id;
        const QJsonObject row =
            QJsonDocument::fromJson(made.first().section('\t', 1).toUtf8()).object();
        for (const Column& c : t.columns) {
            SCOPED_TRACE(c.name.toStdString());
            if (c.fill == Column::Fill::Value) {
                EXPECT_EQ(row.value(c.name), c.fillValue);
            } else if (c.fill != Column::Fill::None) {
                EXPECT_FALSE(row.value(c.name).toString().isEmpty());
            }
            if (!c.touchOnUpdate)
                continue;
            // An update that sets the column keeps its value; one that leaves it alone moves it on.
            const QString where = " where id = " + sqlText(id);
            const QString table = "public." + t.name;
            EXPECT_EQ(query(QStringLiteral("update %1 set %2 = '2001-01-01 00:00:00+00'%3;\n"
                                           "select %2 = '2001-01-01 00:00:00+00' from %1%3;\n"
                                           "update %1 set %4 = %4%3;\n"
                                           "select %2 > now() - interval '1 hour' from %1%3")
                                .arg(table, c.name, where, t.ownerColumn)),
                      (QStringList{"t", "t"}));
        }
    }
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

    QString localAccount, hostedAccount;
    int compared = 0;
    for (const TableDef& t : TableSchema::tables()) {
        SCOPED_TRACE(t.name.toStdString());
        const RowValues local(t, user, localAccount, "dup");
        const RowValues hosted(t, user, hostedAccount, "dup");
        const auto post = [&] {
            return server.request("POST", "/rest/v1/" + t.name, QJsonDocument(local.json()), token,
                                  {{"Prefer", "return=representation"}});
        };
        const auto insert = [&] {
            return project.db().run(hosted.insertSql() + " returning id",
                                    PostgresServer::Session::user(user));
        };
        const auto first = post();
        const auto inserted = insert();
        ASSERT_EQ(first.status, 201) << first.body.constData();
        ASSERT_TRUE(inserted.ok()) << inserted.error.toStdString();
        if (t.name == "connected_accounts") {
            localAccount = first.json().array().first().toObject().value("id").toString();
            hostedAccount = inserted.rows.value(0);
        }
        // Every table has a key that the same row, sent twice, breaks.
        const auto again = post();
        const auto insertedAgain = insert();
        EXPECT_EQ(again.status, 409);
        EXPECT_EQ(restError(again), insertedAgain.sqlState + ' ' + insertedAgain.error);
        ++compared;
    }
    EXPECT_EQ(compared, TableSchema::tables().size());

    // A token for an account that does not exist breaks the reference, named alike.
    const TableDef& tokens = *TableSchema::find("account_tokens");
    RowValues orphan(tokens, user, "00000000-0000-4000-8000-000000000000", "orphan");
    const auto local =
        server.request("POST", "/rest/v1/account_tokens", QJsonDocument(orphan.json()), token);
    const auto hosted = project.db().run(orphan.insertSql());
    EXPECT_EQ(local.status, 409);
    EXPECT_EQ(restError(local), hosted.sqlState + ' ' + hosted.error);
}
