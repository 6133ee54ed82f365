#include "SupabaseQuery.h"

#include "Await.h"
#include "BackendKit.h"
#include "HttpFake.h"
#include "ServerFixture.h"
#include "SupabaseAuth.h"
#include "SupabaseError.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using ovra::SupabaseError;
using ovra::test::await;

namespace {

QJsonObject row(std::initializer_list<std::pair<const char*, QJsonValue>> fields)
{
    QJsonObject o;
    for (const auto& [key, value] : fields)
        o.insert(QString::fromLatin1(key), value);
    return o;
}

// Two users, each with a client of their own, on one running ovra-server.
class SupabaseQueryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning());
        for (auto* side : {&alice, &bob}) {
            const QString email = side == &alice ? QStringLiteral("alice@example.com")
                                                 : QStringLiteral("bob@example.com");
            side->client = side->kit.client(server.baseUrl(), server.anonKey());
            const auto response =
                await(side->client->auth().signUp(email, QStringLiteral("correct horse")));
            side->id = response.user.idString();
        }
    }

    struct Side
    {
        ovra::test::BackendKit kit;
        std::unique_ptr<ovra::SupabaseClient> client;
        QString id;
    };

    QJsonObject account(const Side& side, const char* providerId)
    {
        return row({{"user_id", side.id},
                    {"provider", "google"},
                    {"provider_account_id", providerId},
                    {"display_name", "Work"},
                    {"status", "ok"}});
    }

    ovra::test::ServerFixture server;
    Side alice;
    Side bob;
};

TEST_F(SupabaseQueryTest, InsertSelectsTheRowBackWithTheBackEndsColumns)
{
    const QJsonArray rows = await(alice.client->from(QStringLiteral("connected_accounts"))
                                      .insert(account(alice, "g-1"))
                                      .select()
                                      .execute());
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject created = rows[0].toObject();
    EXPECT_FALSE(created.value(QStringLiteral("id")).toString().isEmpty());
    EXPECT_FALSE(created.value(QStringLiteral("connected_at")).toString().isEmpty());
    // Without select() nothing comes back.
    EXPECT_TRUE(await(alice.client->from(QStringLiteral("connected_accounts"))
                          .insert(account(alice, "g-2"))
                          .execute())
                    .isEmpty());
}

TEST_F(SupabaseQueryTest, UpsertOnConflictReplacesOnlyTheGivenColumns)
{
    const auto table = QStringLiteral("connected_accounts");
    await(alice.client->from(table).insert(account(alice, "g-1")).execute());
    const QJsonObject change = row({{"user_id", alice.id},
                                    {"provider", "google"},
                                    {"provider_account_id", "g-1"},
                                    {"status", "needs_reauth"}});
    await(alice.client->from(table)
              .upsert(change, QStringLiteral("user_id,provider,provider_account_id"))
              .execute());
    const QJsonArray rows =
        await(alice.client->from(table)
                  .select(QStringLiteral("status,display_name"))
                  .eq(QStringLiteral("provider_account_id"), QStringLiteral("g-1"))
                  .execute());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][QStringLiteral("status")], QStringLiteral("needs_reauth"));
    EXPECT_EQ(rows[0][QStringLiteral("display_name")], QStringLiteral("Work"));
}

TEST_F(SupabaseQueryTest, UpdateAndDeleteFollowTheirFilters)
{
    const auto table = QStringLiteral("connected_accounts");
    await(alice.client->from(table)
              .insert(QJsonArray{account(alice, "g-1"), account(alice, "g-2")})
              .execute());
    await(alice.client->from(table)
              .update(row({{"status", "error"}}))
              .eq(QStringLiteral("provider_account_id"), QStringLiteral("g-2"))
              .execute());
    await(alice.client->from(table)
              .remove()
              .eq(QStringLiteral("provider_account_id"), QStringLiteral("g-1"))
              .execute());
    const QJsonArray rows = await(alice.client->from(table).select().execute());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][QStringLiteral("provider_account_id")], QStringLiteral("g-2"));
    EXPECT_EQ(rows[0][QStringLiteral("status")], QStringLiteral("error"));
}

TEST_F(SupabaseQueryTest, AUserNeverReachesAnotherUsersRows)
{
    const auto table = QStringLiteral("connected_accounts");
    await(alice.client->from(table).insert(account(alice, "g-1")).execute());
    EXPECT_TRUE(await(bob.client->from(table).select().execute()).isEmpty());
    EXPECT_TRUE(
        await(bob.client->from(table).select().eq(QStringLiteral("user_id"), alice.id).execute())
            .isEmpty());
    await(bob.client->from(table).remove().eq(QStringLiteral("user_id"), alice.id).execute());
    EXPECT_EQ(await(alice.client->from(table).select().execute()).size(), 1);
    // Writing a row in someone else's name is refused.
    EXPECT_TRUE(ovra::test::failureOf<SupabaseError>(
                    bob.client->from(table).insert(account(alice, "g-9")).execute())
                    .has_value());
}

TEST_F(SupabaseQueryTest, TableErrorsCarryTheBackEndsCode)
{
    const auto table = QStringLiteral("connected_accounts");
    await(alice.client->from(table).insert(account(alice, "g-1")).execute());
    const auto duplicate = ovra::test::failureOf<SupabaseError>(
        alice.client->from(table).insert(account(alice, "g-1")).execute());
    ASSERT_TRUE(duplicate.has_value());
    EXPECT_EQ(duplicate->code(), QStringLiteral("23505"));
    EXPECT_TRUE(duplicate->description().contains(QStringLiteral("(23505)")));
}

TEST(SupabaseQueryWire, SendsKeysPreferencesAndEncodedFilterValues)
{
    ovra::test::HttpFake fake;
    fake.on("POST", QStringLiteral("/rest/v1/user_streaks"),
            ovra::test::FakeAnswer::text("[]", 201));
    fake.on("GET", QStringLiteral("/rest/v1/users"), ovra::test::FakeAnswer::text("[]"));
    ovra::test::BackendKit kit;
    auto client = kit.client(fake.baseUrl(), QStringLiteral("anon-key"));
    const QString tricky = QStringLiteral("a&b=c+d,e.f %");
    await(client->from(QStringLiteral("users"))
              .select(QStringLiteral("id,email"))
              .eq(QStringLiteral("email"), tricky)
              .execute());
    await(client->from(QStringLiteral("user_streaks"))
              .upsert(row({{"current_streak", 3}}), QStringLiteral("user_id"))
              .select()
              .execute());

    const auto read = fake.requests("GET", QStringLiteral("/rest/v1/users")).at(0);
    EXPECT_EQ(read.query.queryItemValue(QStringLiteral("select"), QUrl::FullyDecoded),
              QStringLiteral("id,email"));
    EXPECT_EQ(read.query.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded),
              QStringLiteral("eq.") + tricky);
    EXPECT_EQ(read.header("apikey"), "anon-key");
    EXPECT_EQ(read.header("Authorization"), "Bearer anon-key");

    const auto write = fake.requests("POST", QStringLiteral("/rest/v1/user_streaks")).at(0);
    EXPECT_EQ(write.query.queryItemValue(QStringLiteral("on_conflict")), QStringLiteral("user_id"));
    EXPECT_EQ(write.header("Prefer"), "resolution=merge-duplicates,return=representation");
    EXPECT_EQ(write.header("Content-Type"), "application/json");
}

TEST(SupabaseFunctionsWire, CallsTheFunctionPathWithTheUsersToken)
{
    ovra::test::HttpFake fake;
    fake.on("POST", QStringLiteral("/auth/v1/token"),
            ovra::test::FakeAnswer::json(QJsonDocument(
                row({{"access_token", "user-token"},
                     {"refresh_token", "r"},
                     {"expires_in", 3600},
                     {"user", row({{"id", "0b7e3c1a-5d4f-4c2e-9a8b-1c2d3e4f5a6b"}})}}))));
    fake.on("POST", QStringLiteral("/functions/v1/ai-proxy/chat"),
            ovra::test::FakeAnswer::text(R"({"choices":[]})"));
    ovra::test::BackendKit kit;
    auto client = kit.client(fake.baseUrl(), QStringLiteral("anon-key"));
    await(client->auth().signInWithPassword(QStringLiteral("a@b.co"), QStringLiteral("pw")));
    const auto response = await(client->invoke(
        QStringLiteral("ai-proxy/chat"), row({{"model", "m"}}), {{"x-user-token", "user-token"}}));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, R"({"choices":[]})");
    const auto call = fake.requests("POST", QStringLiteral("/functions/v1/ai-proxy/chat")).at(0);
    EXPECT_EQ(call.header("apikey"), "anon-key");
    EXPECT_EQ(call.header("Authorization"), "Bearer user-token");
    EXPECT_EQ(call.header("x-user-token"), "user-token");
    EXPECT_EQ(QJsonDocument::fromJson(call.body).object()[QStringLiteral("model")],
              QStringLiteral("m"));
}

} // namespace
