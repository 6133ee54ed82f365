#include "SignalSourceError.h"
#include "SyncStatus.h"

#include <gtest/gtest.h>

using namespace ovra;

TEST(SyncStatus, DescriptionsAndLogForms)
{
    struct Case
    {
        SyncStatus status;
        const char* description;
        const char* debugText;
    };
    const Case cases[] = {
        {SyncStatus::ok(), "OK", "ok"},
        {SyncStatus::needsReauth(), "Needs Reauthorization", "needsReauth"},
        {SyncStatus::disabled(), "Disabled", "disabled"},
        {SyncStatus::syncing(), "Syncing...", "syncing"},
        {SyncStatus::neverSynced(), "Never Synced", "neverSynced"},
        {SyncStatus::error(QString()), "Error: ", "error(\"\")"},
        {SyncStatus::error(QStringLiteral("HTTP 500")), "Error: HTTP 500", "error(\"HTTP 500\")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.status.description(), QString::fromLatin1(c.description));
        EXPECT_EQ(c.status.debugText(), QString::fromLatin1(c.debugText));
    }
}

TEST(SyncStatus, EqualityComparesCaseAndMessage)
{
    EXPECT_EQ(SyncStatus::error(QStringLiteral("x")), SyncStatus::error(QStringLiteral("x")));
    EXPECT_NE(SyncStatus::error(QStringLiteral("x")), SyncStatus::error(QStringLiteral("y")));
    EXPECT_NE(SyncStatus::error(QStringLiteral("OK")), SyncStatus::ok());
    EXPECT_TRUE(SyncStatus::error(QStringLiteral("OK")).description().startsWith("Error: "));
    EXPECT_EQ(SyncStatus(), SyncStatus::neverSynced());
}

TEST(SignalSourceError, Descriptions)
{
    struct Case
    {
        SignalSourceError error;
        const char* description;
    };
    const Case cases[] = {
        {SignalSourceError::notConnected(), "Source not connected"},
        {SignalSourceError::authExpired(), "Authorization expired"},
        {SignalSourceError::rateLimited(), "Rate limited"},
        {SignalSourceError::networkError(QStringLiteral("Connection refused")),
         "Network error: Connection refused"},
        {SignalSourceError::unknown(QString()), ""},
        {SignalSourceError::unknown(QStringLiteral("odd reply ")), "odd reply "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.errorDescription(), QString::fromLatin1(c.description));
        EXPECT_STREQ(c.error.what(), c.description);
    }
}
