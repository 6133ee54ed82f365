// A list load that was on its way while a connect ran: its rows land, but the state stays the
// connect's.
#include "Await.h"
#include "BackendKit.h"
#include "ConnectionManager.h"
#include "HttpFake.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

ConnectionProvider sampleProvider()
{
    ConnectionProvider p;
    p.component = QStringLiteral("SampleAuth");
    p.table = QStringLiteral("sample_connections");
    p.listColumns = QStringLiteral("id");
    p.function = QStringLiteral("sample-oauth");
    p.callbackHost = QStringLiteral("sample");
    p.listNoun = QStringLiteral("accounts");
    return p;
}

} // namespace

TEST(ConnectionStateRace, aLateListLoadLeavesAFailedConnectsErrorInPlace)
{
    HttpFake backend;
    backend.on("POST", "/auth/v1/token",
               FakeAnswer::json(QJsonDocument(
                   QJsonObject{{"access_token", "user-access"},
                               {"refresh_token", "user-refresh"},
                               {"token_type", "bearer"},
                               {"expires_in", 3600},
                               {"user", QJsonObject{{"id", "7b0c9a52-3f7e-4a55-9a77-0c6f7e8d9a10"},
                                                    {"email", "ann@example.com"}}}})));
    // The list that the sign-in asks for comes back well after the connect has failed.
    FakeAnswer slowList = FakeAnswer::json(
        QJsonDocument(QJsonArray{QJsonObject{{"id", "0d2c7f7e-5b1a-4c8e-9d3f-2a6b8c4e1f00"}}}));
    slowList.delay = std::chrono::milliseconds(1500);
    backend.on("GET", "/rest/v1/sample_connections", slowList);
    backend.on("GET", "/functions/v1/sample-oauth/start-url",
               FakeAnswer::json(QJsonDocument(QJsonObject{{"error", "boom"}}), 500));

    BackendKit kit;
    std::unique_ptr<SupabaseManager> supabase = kit.manager(backend.baseUrl(), "anon-key");
    UserDefaults defaults{QStringLiteral(":memory:")};
    NotificationCenter center;
    ConnectionManager manager{sampleProvider(), *supabase,       kit.http, defaults,
                              center,           Clock::system(), {}};

    await(supabase->signIn(QStringLiteral("ann@example.com"), QStringLiteral("pw")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return supabase->isAuthenticated(); }));
    EXPECT_FALSE(await(manager.connect()));
    ASSERT_EQ(manager.state().kind, ConnectionState::Kind::error);
    ASSERT_TRUE(manager.rows().isEmpty()) << "the list came back before the connect ended";

    await(manager.firstLoad());
    EXPECT_EQ(manager.rows().size(), 1);
    EXPECT_EQ(manager.state().kind, ConnectionState::Kind::error);
    EXPECT_TRUE(manager.state().message.contains(QStringLiteral("boom")));
}
