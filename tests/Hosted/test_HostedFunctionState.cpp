// The procedures the hosted functions keep their state with, on a real PostgreSQL, called as the
// functions call them (service role): OAuth states, connects waiting for their app, AI request
// counts.
#include "HostedProject.h"

#include <gtest/gtest.h>

using ovra::test::HostedProject;
using ovra::test::PostgresServer;
using ovra::test::sqlText;

namespace {
class HostedFunctionState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(project.problem().isEmpty()) << project.problem().toStdString();
        ada = project.addUser("ada@example.com");
    }

    QStringList call(const QString& sql)
    {
        const auto r = project.db().run(sql, PostgresServer::Session::service());
        EXPECT_TRUE(r.ok()) << sql.toStdString() << ": " << r.error.toStdString();
        return r.rows;
    }

    void create(const QString& state, const QString& user, int lifetime = 600)
    {
        call(
            QStringLiteral("select public.oauth_state_create(%1, 'linear', %2, null, %3, %4)")
                .arg(sqlText(state), user.isEmpty() ? "null" : sqlText(user), sqlText("v-" + state))
                .arg(lifetime));
    }
    /// The state's user (or "-") when the call found it, else nothing.
    QStringList open(const QString& state, const QString& browser,
                     const QString& provider = "linear")
    {
        return call(QStringLiteral("select coalesce(user_id::text, '-') from "
                                   "public.oauth_state_open(%1, %2, %3)")
                        .arg(sqlText(state), sqlText(provider), sqlText(browser)));
    }
    QStringList take(const QString& state, const QString& browser,
                     const QString& provider = "linear")
    {
        return call(QStringLiteral("select coalesce(user_id::text, '-') || ' ' || verifier from "
                                   "public.oauth_state_take(%1, %2, %3)")
                        .arg(sqlText(state), sqlText(provider), sqlText(browser)));
    }

    HostedProject project;
    QString ada;
};
} // namespace

TEST_F(HostedFunctionState, AStateOpensInOneBrowserAndIsTakenOnceByIt)
{
    create("s1", ada);
    EXPECT_TRUE(open("s1", "browser-a", "notion").isEmpty());
    EXPECT_EQ(open("s1", "browser-a"), QStringList{ada});
    // A second browser cannot open it, nor take it.
    EXPECT_TRUE(open("s1", "browser-b").isEmpty());
    EXPECT_TRUE(take("s1", "browser-b").isEmpty());
    EXPECT_TRUE(take("s1", "browser-a", "notion").isEmpty());
    EXPECT_EQ(take("s1", "browser-a"), QStringList{ada + " v-s1"});
    EXPECT_TRUE(take("s1", "browser-a").isEmpty());
    // Unknown, and unopened.
    EXPECT_TRUE(take("made-up", "browser-a").isEmpty());
    create("s2", ada);
    EXPECT_TRUE(take("s2", "").isEmpty());
}

TEST_F(HostedFunctionState, AnExpiredStateIsRefusedAndSweptAway)
{
    create("old", ada, 0);
    create("opened", ada);
    ASSERT_EQ(open("opened", "browser-a"), QStringList{ada});
    EXPECT_TRUE(open("old", "browser-a").isEmpty());
    call("update public.oauth_states set expires_at = now() - interval '1 second' "
         "where state_hash = 'opened'");
    EXPECT_TRUE(take("opened", "browser-a").isEmpty());
    create("new", ada);
    EXPECT_EQ(call("select string_agg(state_hash, ',') from public.oauth_states"),
              QStringList{"new"});
}

TEST_F(HostedFunctionState, AStateNeedsAUserAndAUserKeepsTheirNewestTwenty)
{
    create("users", ada);
    // A state nobody signed in asked for is refused.
    EXPECT_EQ(call("select coalesce(public.oauth_state_create('anon', 'slack', null, null, null, "
                   "600)::text, '-')"),
              QStringList{"-"});
    EXPECT_EQ(call("select count(*) from public.oauth_states where user_id is null"),
              QStringList{"0"});
    // A user's own twenty-first link replaces their oldest.
    QString twenty;
    for (int i = 1; i <= 20; ++i)
        twenty += QStringLiteral("select public.oauth_state_create('ada-%1', 'linear', %2, null, "
                                 "null, %3);\n")
                      .arg(i)
                      .arg(sqlText(ada))
                      .arg(600 + i);
    call(twenty);
    EXPECT_TRUE(open("users", "browser-a").isEmpty());
    EXPECT_EQ(open("ada-1", "browser-a"), QStringList{ada});
    EXPECT_EQ(call("select count(*) from public.oauth_states where user_id is not null"),
              QStringList{"20"});
}

TEST_F(HostedFunctionState, AHandOverIsTakenOnceWhileFreshByItsUserAtItsService)
{
    const QString bob = project.addUser("bob@example.com");
    const auto put = [&](const QString& key, const QString& provider, int lifetime) {
        call(QStringLiteral("select public.oauth_session_put(%1, %2, %3, %4, %5)")
                 .arg(sqlText(key), sqlText(provider), sqlText("sealed-" + key), sqlText(ada))
                 .arg(lifetime));
    };
    const auto take = [&](const QString& key, const QString& provider, const QString& user) {
        return call(
            QStringLiteral("select coalesce((select sealed from public.oauth_session_take(%1, %2, "
                           "%3)), '-')")
                .arg(sqlText(key), sqlText(provider), sqlText(user)));
    };
    put("k1", "notion", 60);
    put("k2", "slack", 0);
    put("k3", "slack", 60);
    // Another user, or another service, gets nothing, and leaves it for its own.
    EXPECT_EQ(take("k1", "notion", bob), QStringList{"-"});
    EXPECT_EQ(take("k1", "linear", ada), QStringList{"-"});
    EXPECT_EQ(take("k1", "notion", ada), QStringList{"sealed-k1"});
    EXPECT_EQ(take("k1", "notion", ada), QStringList{"-"});
    EXPECT_EQ(take("k2", "slack", ada), QStringList{"-"});
    EXPECT_EQ(take("k3", "slack", ada), QStringList{"sealed-k3"});
    // A user's deletion takes what waits for them.
    put("k4", "linear", 60);
    ASSERT_TRUE(project.db().run("delete from auth.users where id = " + sqlText(ada)).ok());
    EXPECT_EQ(call("select count(*) from public.oauth_sessions"), QStringList{"0"});
}

TEST_F(HostedFunctionState, AHandOverPutBackIsTakenOnceMoreUntilItsOwnExpiry)
{
    // Each row: the sealed result and its expiry.
    const auto take = [&](const QString& key) {
        return call(QStringLiteral("select sealed || '|' || expires_at::text from "
                                   "public.oauth_session_take(%1, 'notion', %2)")
                        .arg(sqlText(key), sqlText(ada)));
    };
    const auto putBack = [&](const QString& key, const QString& expiry) {
        call(QStringLiteral("select public.oauth_session_put_back(%1, 'notion', %2, %3, %4)")
                 .arg(sqlText(key), sqlText("sealed-" + key), sqlText(ada), expiry));
    };
    call("select public.oauth_session_put('k1', 'notion', 'sealed-k1', " + sqlText(ada) + ", 60)");
    const QStringList first = take("k1");
    ASSERT_EQ(first.size(), 1);
    EXPECT_TRUE(first.first().startsWith("sealed-k1|"));
    EXPECT_TRUE(take("k1").isEmpty());
    putBack("k1", sqlText(first.first().section('|', 1)) + "::timestamptz");
    EXPECT_EQ(take("k1"), first);
    EXPECT_TRUE(take("k1").isEmpty());
    // Put back past its expiry, it is not handed over again.
    putBack("k1", "now() - interval '1 second'");
    EXPECT_TRUE(take("k1").isEmpty());
}

TEST_F(HostedFunctionState, AiRequestsAreCountedPerUserAndUtcDay)
{
    const QString bob = project.addUser("bob@example.com");
    const auto take = [&](const QString& user, int limit) {
        return call(QStringLiteral("select public.ai_take_daily_request(%1, %2)")
                        .arg(sqlText(user))
                        .arg(limit));
    };
    EXPECT_EQ(take(ada, 2), QStringList{"t"});
    EXPECT_EQ(take(ada, 2), QStringList{"t"});
    EXPECT_EQ(take(ada, 2), QStringList{"f"});
    EXPECT_EQ(take(bob, 2), QStringList{"t"});
    EXPECT_EQ(take(bob, 0), QStringList{"f"});
    // Yesterday's count does not hold today back, and is dropped.
    call("update public.ai_usage set day = day - 1");
    EXPECT_EQ(take(ada, 2), QStringList{"t"});
    EXPECT_EQ(call("select count(*) from public.ai_usage"), QStringList{"1"});
}
