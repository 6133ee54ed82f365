// Row-level security of the hosted project's tables on a real PostgreSQL: two signed-in users and
// anon try to read, write, move, delete, take and truncate each other's rows in every table.
#include "HostedProject.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using ovra::test::HostedProject;
using ovra::test::PostgresServer;
using ovra::test::RowValues;
using ovra::test::sqlText;
using Session = PostgresServer::Session;

namespace {
const QString kDenied = QStringLiteral("42501");
const QString kDuplicate = QStringLiteral("23505");

/// One user's seeded row of the table under test, and the other things a case needs.
struct World
{
    const ovra::server::TableDef& table;
    QString ada, bob;
    QString adasRow, bobsRow;

    QString owner() const { return table.ownerColumn; }
    /// A second row of a user repeats a unique key of the first: one made of the user's and
    /// account's ids alone.
    bool secondRowCollides() const
    {
        return std::any_of(table.uniqueKeys.begin(), table.uniqueKeys.end(), [&](const auto& key) {
            return std::all_of(key.begin(), key.end(), [&](const QString& name) {
                return name == owner() || name == "account_id";
            });
        });
    }
    RowValues rowFor(const QString& user, const QString& tag) const
    {
        return RowValues(table, user, {}, tag);
    }
};

struct Case
{
    const char* what;
    Session (*who)(const World&);
    std::function<QString(const World&)> sql;
    /// The rows the statement returns, or the SQLSTATE it fails with.
    std::function<QStringList(const World&)> rows;
    std::function<QString(const World&)> failure;
};

QString counted(const QString& statement)
{
    return "with changed as (" + statement + " returning 1) select count(*) from changed";
}

Session asAda(const World& w)
{
    return Session::user(w.ada);
}
Session asBob(const World& w)
{
    return Session::user(w.bob);
}
Session asAnon(const World&)
{
    return Session::anon();
}

QStringList none(const World&)
{
    return {"0"};
}
QString denied(const World&)
{
    return kDenied;
}

const QList<Case>& cases()
{
    static const QList<Case> all{
        {"a user reads their own row alone", asAda,
         [](const World& w) { return "select id from public." + w.table.name; },
         [](const World& w) { return QStringList{w.adasRow}; }},
        {"the other user too", asBob,
         [](const World& w) { return "select id from public." + w.table.name; },
         [](const World& w) { return QStringList{w.bobsRow}; }},
        {"anon reads nothing",
         asAnon,
         [](const World& w) { return "select id from public." + w.table.name; },
         {},
         denied},
        {"a user adds a row of their own", asAda,
         [](const World& w) { return counted(w.rowFor(w.ada, "added").insertSql()); },
         [](const World& w) { return w.secondRowCollides() ? QStringList{} : QStringList{"1"}; },
         [](const World& w) { return w.secondRowCollides() ? kDuplicate : QString(); }},
        {"a user cannot add a row for another",
         asAda,
         [](const World& w) { return counted(w.rowFor(w.bob, "planted").insertSql()); },
         {},
         denied},
        {"anon cannot add a row",
         asAnon,
         [](const World& w) { return counted(w.rowFor(w.ada, "anon").insertSql()); },
         {},
         denied},
        {"a user cannot change another's row", asAda,
         [](const World& w) {
             return counted(QStringLiteral("update public.%1 set %2 = %2 where id = %3")
                                .arg(w.table.name, w.owner(), sqlText(w.bobsRow)));
         },
         none},
        {"nor can anon",
         asAnon,
         [](const World& w) {
             return counted(QStringLiteral("update public.%1 set %2 = %2 where id = %3")
                                .arg(w.table.name, w.owner(), sqlText(w.adasRow)));
         },
         {},
         denied},
        {"a user cannot hand their row to another",
         asAda,
         [](const World& w) {
             return counted(QStringLiteral("update public.%1 set %2 = %3 where id = %4")
                                .arg(w.table.name, w.owner(), sqlText(w.bob), sqlText(w.adasRow)));
         },
         {},
         denied},
        {"a user cannot delete another's row", asAda,
         [](const World& w) {
             return counted(QStringLiteral("delete from public.%1 where id = %2")
                                .arg(w.table.name, sqlText(w.bobsRow)));
         },
         none},
        {"nor can anon",
         asAnon,
         [](const World& w) { return counted("delete from public." + w.table.name); },
         {},
         denied},
        {"an upsert cannot take another user's row",
         asAda,
         [](const World& w) {
             RowValues row = w.rowFor(w.ada, "taken");
             row.set("id", sqlText(w.bobsRow) + "::uuid");
             return counted(
                 row.insertSql() +
                 QStringLiteral(" on conflict (id) do update set %1 = excluded.%1").arg(w.owner()));
         },
         {},
         denied},
    };
    return all;
}

class HostedRowSecurity : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(project.problem().isEmpty()) << project.problem().toStdString();
        ada = project.addUser("ada@example.com");
        bob = project.addUser("bob@example.com");
        ASSERT_FALSE(ada.isEmpty() || bob.isEmpty());
    }

    void expect(const PostgresServer::Result& r, const QStringList& rows, const QString& failure)
    {
        if (!failure.isEmpty()) {
            EXPECT_EQ(r.sqlState, failure) << "rows: " << r.rows.join('|').toStdString();
            return;
        }
        EXPECT_TRUE(r.ok()) << r.sqlState.toStdString() << ' ' << r.error.toStdString();
        EXPECT_EQ(r.rows, rows);
    }

    HostedProject project;
    QString ada, bob;
};
} // namespace

TEST_F(HostedRowSecurity, EveryTableKeepsEachUsersRowsToThemselves)
{
    // A row of each user in every table, made as the superuser.
    const auto& tables = ovra::server::TableSchema::tables();
    std::vector<World> worlds;
    QString seeds;
    for (const ovra::server::TableDef& table : tables) {
        worlds.push_back(World{table, ada, bob, {}, {}});
        for (const auto& [user, tag] : {std::pair{ada, "ada"}, std::pair{bob, "bob"}})
            seeds += worlds.back().rowFor(user, tag).insertSql() + " returning id;\n";
    }
    const auto seeded = project.db().run(seeds);
    ASSERT_TRUE(seeded.ok()) << seeded.error.toStdString();
    ASSERT_EQ(seeded.rows.size(), 2 * tables.size());
    for (size_t t = 0; t < worlds.size(); ++t)
        std::tie(worlds[t].adasRow, worlds[t].bobsRow) =
            std::pair{seeded.rows[2 * t], seeded.rows[2 * t + 1]};

    QList<QPair<QString, Session>> queries;
    QString owners;
    for (const World& w : worlds) {
        for (const Case& c : cases())
            queries.append({c.sql(w), c.who(w)});
        // The functions' service role sees everyone's rows.
        queries.append(
            {"select (count(*) >= 2)::text from public." + w.table.name, Session::service()});
        owners +=
            QStringLiteral("select %1 from public.%2 where id in (%3, %4) order by %1 = %5 "
                           "desc;\n")
                .arg(w.owner(), w.table.name, sqlText(w.adasRow), sqlText(w.bobsRow), sqlText(ada));
    }
    const QList<PostgresServer::Result> results = project.db().runEach(queries);
    ASSERT_EQ(results.size(), queries.size());
    auto result = results.begin();
    for (const World& w : worlds) {
        SCOPED_TRACE(w.table.name.toStdString());
        for (const Case& c : cases()) {
            SCOPED_TRACE(c.what);
            expect(*result++, c.rows ? c.rows(w) : QStringList{},
                   c.failure ? c.failure(w) : QString());
        }
        EXPECT_EQ((result++)->rows, QStringList{"true"});
    }
    // Whatever was tried, each seeded row still belongs to its user.
    QStringList expected;
    for (size_t t = 0; t < worlds.size(); ++t)
        expected += QStringList{ada, bob};
    EXPECT_EQ(project.db().run(owners).rows, expected);
}

TEST_F(HostedRowSecurity, ATokenHangsOffAnAccountOfItsOwnUserOnly)
{
    const auto& accounts = *ovra::server::TableSchema::find("connected_accounts");
    const auto& tokens = *ovra::server::TableSchema::find("account_tokens");
    const auto account = [&](const QString& user) {
        return project.db()
            .run(RowValues(accounts, user, {}, "acct").insertSql() + " returning id")
            .rows.value(0);
    };
    const QString adasAccount = account(ada), bobsAccount = account(bob);
    const auto adasToken =
        project.db().run(RowValues(tokens, ada, adasAccount, "tok").insertSql() + " returning id",
                         Session::user(ada));
    ASSERT_TRUE(adasToken.ok()) << adasToken.error.toStdString();

    // Ada's token on Bob's account: refused when added and when moved there.
    EXPECT_EQ(project.db()
                  .run(RowValues(tokens, ada, bobsAccount, "tok").insertSql(), Session::user(ada))
                  .sqlState,
              kDenied);
    EXPECT_EQ(project.db()
                  .run(QStringLiteral("update public.account_tokens set account_id = %1")
                           .arg(sqlText(bobsAccount)),
                       Session::user(ada))
                  .sqlState,
              kDenied);
    // Bob sees no token of Ada's, even by her account's id.
    EXPECT_TRUE(
        project.db()
            .run("select id from public.account_tokens where account_id = " + sqlText(adasAccount),
                 Session::user(bob))
            .rows.isEmpty());
    // Deleting the account takes its token with it.
    ASSERT_TRUE(project.db()
                    .run("delete from public.connected_accounts where id = " + sqlText(adasAccount),
                         Session::user(ada))
                    .ok());
    EXPECT_EQ(project.db().run("select count(*) from public.account_tokens").rows,
              QStringList{"0"});
}

TEST_F(HostedRowSecurity, TheFunctionsStateIsTheServiceRolesAlone)
{
    const QStringList statements{
        "select count(*) from public.oauth_states",
        "select count(*) from public.oauth_sessions",
        "select count(*) from public.ai_usage",
        "select public.oauth_state_create('h', 'linear', null, null, null, 600)::text",
        "select count(*) from public.oauth_state_open('h', 'linear', 'b')",
        "select count(*) from public.oauth_state_take('h', 'linear', 'b')",
        "select public.oauth_session_put('k', 'linear', 's', " + sqlText(ada) + ", 60)::text",
        "select public.oauth_session_take('k', 'linear', " + sqlText(ada) + ")",
        "select public.oauth_session_put_back('k', 'linear', 's', " + sqlText(ada) +
            ", now())::text",
        "select public.ai_take_daily_request(" + sqlText(ada) + ", 10)::text",
    };
    QList<QPair<QString, Session>> queries;
    for (const QString& sql : statements)
        for (const Session& who : {Session::user(ada), Session::anon(), Session::service()})
            queries.append({sql, who});
    const QList<PostgresServer::Result> results = project.db().runEach(queries);
    ASSERT_EQ(results.size(), queries.size());
    for (qsizetype i = 0; i < queries.size(); ++i) {
        SCOPED_TRACE(queries[i].first.toStdString() + " as " +
                     queries[i].second.role.toStdString());
        if (queries[i].second.role == "service_role")
            EXPECT_TRUE(results[i].ok()) << results[i].error.toStdString();
        else
            EXPECT_EQ(results[i].sqlState, kDenied);
    }
}

TEST_F(HostedRowSecurity, NobodyEmptiesATableAndAnonHoldsNothing)
{
    const auto& tables = ovra::server::TableSchema::tables();
    QString seeds;
    for (const ovra::server::TableDef& table : tables)
        for (const auto& [user, tag] : {std::pair{ada, "ada"}, std::pair{bob, "bob"}})
            seeds += RowValues(table, user, {}, tag).insertSql() + ";\n";
    const auto seeded = project.db().run(seeds);
    ASSERT_TRUE(seeded.ok()) << seeded.error.toStdString();

    for (const ovra::server::TableDef& table : tables) {
        SCOPED_TRACE(table.name.toStdString());
        // TRUNCATE passes row-level security: it would take the other user's rows too.
        for (const Session& who : {Session::user(ada), Session::anon()})
            EXPECT_EQ(project.db().run("truncate public." + table.name, who).sqlState, kDenied)
                << who.role.toStdString();
        EXPECT_EQ(project.db().run("select count(*) from public." + table.name).rows,
                  QStringList{"2"});
        // What the API roles hold beyond what row-level security lets them reach.
        const auto held = project.db().run(
            QStringLiteral("select coalesce(string_agg(r || ' ' || p, ',' order by r, p), 'none') "
                           "from unnest(array['anon', 'authenticated']) r, unnest(array['SELECT', "
                           "'INSERT', 'UPDATE', 'DELETE', 'TRUNCATE', 'REFERENCES', 'TRIGGER']) p "
                           "where has_table_privilege(r, %1, p)")
                .arg(sqlText("public." + table.name)));
        EXPECT_EQ(held.rows, QStringList{"authenticated DELETE,authenticated INSERT,"
                                         "authenticated SELECT,authenticated UPDATE"});
    }
}
