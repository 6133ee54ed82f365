#include "APIError.h"
#include "OAuthError.h"

#include <gtest/gtest.h>

using namespace ovra;

namespace {

using C = OAuthError::Case;

TEST(OAuthErrorText, EveryCaseReadsItsFixedText)
{
    const QList<QPair<OAuthError, QString>> cases{
        {OAuthError::authorizationDenied(QStringLiteral("access_denied")),
         QStringLiteral("Authorization denied: access_denied")},
        {OAuthError::authorizationDenied({}), QStringLiteral("Authorization denied: ")},
        {OAuthError::tokenExchangeFailed(QStringLiteral("{\n  \"error\": \"invalid_grant\"\n}")),
         QStringLiteral("Token exchange failed: {\n  \"error\": \"invalid_grant\"\n}")},
        {OAuthError::tokenRefreshFailed({}), QStringLiteral("Token refresh failed: ")},
        {OAuthError::networkError(QStringLiteral("offline")),
         QStringLiteral("Network error: offline")},
        {OAuthError::rateLimited(std::nullopt), QStringLiteral("Rate limited")},
        {OAuthError::rateLimited(30), QStringLiteral("Rate limited, retry after 30s")},
        {OAuthError::rateLimited(0), QStringLiteral("Rate limited, retry after 0s")},
        {OAuthError::make(C::invalidResponse), QStringLiteral("Invalid response from server")},
        {OAuthError::make(C::invalidIdToken), QStringLiteral("Invalid ID token received")},
        {OAuthError::make(C::idTokenExpired), QStringLiteral("ID token has expired")},
        {OAuthError::make(C::noRefreshToken), QStringLiteral("No refresh token available")},
        {OAuthError::make(C::notAuthenticated), QStringLiteral("Not authenticated")},
        {OAuthError::make(C::serverStartFailed),
         QStringLiteral("Failed to start local callback server")},
        {OAuthError::make(C::userCancelled), QStringLiteral("User cancelled authentication")},
        {OAuthError::make(C::stateMismatch),
         QStringLiteral("OAuth state mismatch - possible CSRF attack")},
        {OAuthError::make(C::nonceMismatch),
         QStringLiteral("OAuth nonce mismatch - possible replay attack")},
        {OAuthError::make(C::invalidAudience), QStringLiteral("ID token audience mismatch")},
        {OAuthError::make(C::invalidIssuer), QStringLiteral("ID token issuer mismatch")},
        {OAuthError::make(C::timeout), QStringLiteral("Authentication timed out")},
        {OAuthError::make(C::invalidConfiguration),
         QStringLiteral("OAuth not configured properly")},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.errorDescription(), text);
        EXPECT_EQ(QString::fromUtf8(error.what()), text);
    }
}

TEST(OAuthErrorText, OnlyRefusedCredentialsAskForANewSignIn)
{
    EXPECT_TRUE(OAuthError::make(C::notAuthenticated).needsReauthorization());
    EXPECT_TRUE(
        OAuthError::tokenRefreshFailed(QStringLiteral("invalid_grant")).needsReauthorization());
    EXPECT_FALSE(OAuthError::tokenRefreshFailed(QStringLiteral("busy"), ErrorKind::Network)
                     .needsReauthorization());
    EXPECT_FALSE(OAuthError::networkError(QStringLiteral("offline")).needsReauthorization());
    EXPECT_FALSE(OAuthError::rateLimited(5).needsReauthorization());
}

TEST(APIErrorText, EveryCaseReadsItsFixedText)
{
    const QList<QPair<APIError, QString>> cases{
        {APIError::httpError(403), QStringLiteral("HTTP error: 403")},
        {APIError::serverError(502), QStringLiteral("Server error: 502")},
        {APIError::rateLimited(std::nullopt), QStringLiteral("Rate limited")},
        {APIError::rateLimited(30), QStringLiteral("Rate limited, retry after 30s")},
        {APIError::networkError(QStringLiteral("timed out")),
         QStringLiteral("Network error: timed out")},
        {APIError::decodingError(QStringLiteral("items: not an array")),
         QStringLiteral("Failed to decode response: items: not an array")},
        {APIError::invalidResponse(), QStringLiteral("Invalid response from server")},
        {APIError::unauthorized(),
         QStringLiteral("Unauthorized - please reconnect your Google account")},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(error.errorDescription(), text);
}

TEST(APIErrorText, TransientStatusesAreNotAuthFailures)
{
    EXPECT_EQ(APIError::unauthorized().errorKind(), ErrorKind::Auth);
    EXPECT_EQ(APIError::httpError(503).errorKind(), ErrorKind::Network);
    EXPECT_EQ(APIError::httpError(429).errorKind(), ErrorKind::Network);
    EXPECT_NE(APIError::httpError(403).errorKind(), ErrorKind::Network);
    EXPECT_EQ(APIError::httpError(404).status(), 404);
}

} // namespace
