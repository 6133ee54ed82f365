// Accounts of ovra-server over raw HTTP: sign-up with and without confirmation, password and
// refresh grants, sign-out.
#include "ServerFixture.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using ovra::test::ServerFixture;

TEST(ServerAuth, SignUpWithoutConfirmationReturnsASessionThatSignsIn)
{
    ServerFixture server;
    ASSERT_TRUE(server.isRunning());
    const QJsonObject session = server.signUp("Ada@Example.com", "secret-pass");
    EXPECT_FALSE(session.value("access_token").toString().isEmpty());
    EXPECT_FALSE(session.value("refresh_token").toString().isEmpty());
    EXPECT_EQ(session.value("token_type").toString(), "bearer");
    EXPECT_EQ(session.value("user").toObject().value("email").toString(), "ada@example.com");

    const QJsonObject again = server.signIn("ada@example.com", "secret-pass");
    EXPECT_EQ(again.value("user").toObject().value("id"),
              session.value("user").toObject().value("id"));
}
