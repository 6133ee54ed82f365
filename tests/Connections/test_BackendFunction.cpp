// Calls of the back end's functions as the signed-in user, against a fake back end: what a 401
// costs the user's session, told apart from a provider's refusal of a connection.
#include "Await.h"
#include "BackendFunction.h"
#include "BackendKit.h"
#include "HttpFake.h"
#include "SupabaseAuth.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

const QString kRefreshPath = QStringLiteral("/functions/v1/sample-oauth/refresh");
const QString kTokenPath = QStringLiteral("/auth/v1/token");

FakeAnswer session(const QString& accessToken)
{
    return FakeAnswer::json(QJsonDocument(
        QJsonObject{{"access_token", accessToken},
                    {"refresh_token", accessToken + "-refresh"},
                    {"token_type", "bearer"},
                    {"expires_in", 3600},
                    {"user", QJsonObject{{"id", "7b0c9a52-3f7e-4a55-9a77-0c6f7e8d9a10"},
                                         {"email", "ann@example.com"}}}}));
}

FakeAnswer refused(const char* body)
{
    return FakeAnswer::json(QJsonDocument::fromJson(body), 401);
}

class BackendFunctionTest : public ::testing::Test
{
protected:
    BackendFunctionTest()
    {
        backend.on("POST", kTokenPath, session("user-access"));
        backend.on("GET", "/rest/v1/*", FakeAnswer::json(QJsonDocument(QJsonArray{})));
    }

    void signIn()
    {
        await(supabase->signIn(QStringLiteral("ann@example.com"), QStringLiteral("pw")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return supabase->isAuthenticated(); }));
    }

    /// The refreshes asked of the auth service so far (a sign-in uses the same endpoint).
    qsizetype refreshes() const
    {
        qsizetype n = 0;
        for (const RecordedRequest& r : backend.requests("POST", kTokenPath))
            n += r.query.queryItemValue("grant_type") == "refresh_token";
        return n;
    }

    HttpFake backend;
    BackendKit kit;
    std::unique_ptr<SupabaseManager> supabase = kit.manager(backend.baseUrl(), "anon-key");
};

} // namespace

// A 401 that is not the provider's refusal of the connection says the user's token was refused
// (the session may have ended elsewhere): one refresh, and the call once more with the renewed
// token; a refresh the auth service refuses ends the session with its reason.
TEST_F(BackendFunctionTest, ARefusedUserTokenIsRenewedOnceButAProvidersRefusalIsNot)
{
    const FakeAnswer renewedRefusal = FakeAnswer::json(
        QJsonDocument::fromJson(
            R"({"code":400,"error_code":"refresh_token_not_found","msg":"Invalid Refresh Token"})"),
        400);
    const FakeAnswer signInFirst = refused(R"({"error":"Sign in to Ovra to renew a connection."})");
    const FakeAnswer providerRefusal = refused(R"({"ok":false,"error":"invalid_grant"})");
    const FakeAnswer tokens =
        FakeAnswer::json(QJsonDocument(QJsonObject{{"ok", true}, {"access_token", "provider"}}));
    const struct
    {
        const char* name;
        QList<FakeAnswer> answers;
        std::optional<FakeAnswer> refresh;
        QStringList sentWith;
        bool endsSession;
    } cases[] = {
        {"the user refused",
         {signInFirst, tokens},
         session("renewed"),
         {"user-access", "renewed"},
         false},
        {"the anon key refused",
         {refused(R"({"message":"Invalid JWT"})"), tokens},
         session("renewed"),
         {"user-access", "renewed"},
         false},
        {"an empty 401",
         {FakeAnswer::text("", 401), tokens},
         session("renewed"),
         {"user-access", "renewed"},
         false},
        {"refused again once renewed",
         {signInFirst, signInFirst},
         session("renewed"),
         {"user-access", "renewed"},
         false},
        {"the provider's refusal", {providerRefusal}, std::nullopt, {"user-access"}, false},
        {"the session ended elsewhere", {signInFirst}, renewedRefusal, {"user-access"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on a fresh sign-in: a token is renewed once only.
        signIn();
        const auto sentBefore = backend.requests("POST", kRefreshPath).size();
        const auto refreshesBefore = refreshes();
        for (const FakeAnswer& answer : c.answers)
            backend.enqueue("POST", kRefreshPath, answer);
        if (c.refresh)
            backend.enqueue("POST", kTokenPath, *c.refresh);

        const HttpResult reply = await(backendFunction::call(
            *supabase, kit.http, "sample-oauth", "POST", "refresh", {{"connection_id", "c1"}}));

        const QList<RecordedRequest> sent = backend.requests("POST", kRefreshPath).mid(sentBefore);
        ASSERT_EQ(sent.size(), c.sentWith.size());
        for (qsizetype i = 0; i < sent.size(); ++i)
            EXPECT_EQ(sent[i].header("x-user-token"), c.sentWith[i].toUtf8()) << i;
        // The answer to the last request sent is the call's.
        const FakeAnswer& last = c.answers[sent.size() - 1];
        EXPECT_EQ(reply.status, last.status);
        EXPECT_EQ(reply.body, last.body);
        EXPECT_EQ(refreshes() - refreshesBefore, c.refresh ? 1 : 0);
        SupabaseAuth& auth = supabase->client().auth();
        EXPECT_EQ(auth.currentSession().has_value(), !c.endsSession);
        EXPECT_EQ(auth.endedReason().has_value(), c.endsSession);
    }
}
