// The conversions between back-end rows and this machine's records, and the written timestamp.
#include "CloudConnectedAccount.h"
#include "CloudTimestamp.h"

#include <QJsonObject>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace ovra;

namespace {

const QString kRowId = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
const QString kUserId = QStringLiteral("0E984725-C51C-4BF4-9960-E1C80E27ABA0");
const QString kLocalId = QStringLiteral("A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11");

QDateTime utc(int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(2026, 3, 4), QTime(h, mi, s, ms), QTimeZone::utc());
}

} // namespace

TEST(CloudRecords, WrittenTimestampIsUtcWithMillisecondsAndNoZone)
{
    struct Case
    {
        const char* name;
        QDateTime time;
        QString written;
    };
    const Case cases[] = {
        {"whole second", utc(5, 6, 7), "2026-03-04T05:06:07.000"},
        {"milliseconds", utc(5, 6, 7, 89), "2026-03-04T05:06:07.089"},
        {"another zone, the day before in UTC",
         QDateTime(QDate(2026, 3, 4), QTime(1, 30), QTimeZone("Europe/Berlin")),
         "2026-03-04T00:30:00.000"},
        {"behind UTC, the next day in UTC",
         QDateTime(QDate(2026, 3, 3), QTime(23, 15, 0, 5), QTimeZone("America/New_York")),
         "2026-03-04T04:15:00.005"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cloudTimestamp::write(c.time), c.written) << c.name;
}

TEST(CloudRecords, ConnectedAccountRowBecomesASlackWorkspace)
{
    using S = SlackWorkspace::WorkspaceStatus;
    const QJsonObject full{
        {"id", kRowId},
        {"user_id", kUserId},
        {"provider", "slack"},
        {"provider_account_id", "T123"},
        {"account_email", "me@example.com"},
        {"display_name", "Acme"},
        {"is_enabled", false},
        {"status", "needs_reauth"},
        {"last_sync_at", "2026-03-04T05:06:07.000"},
        {"connected_at", "2026-03-01T00:00:00.000"},
        {"metadata", QJsonObject{{"local_account_id", kLocalId.toLower()},
                                 {"team_domain", "acme"},
                                 {"user_id", "U9"},
                                 {"user_name", "me"}}},
    };
    const SlackWorkspace w = *CloudConnectedAccount::fromJson(full).toSlackWorkspace();
    EXPECT_EQ(w.id, QUuid(kLocalId));
    EXPECT_EQ(w.teamId, "T123");
    EXPECT_EQ(w.teamName, "Acme");
    EXPECT_EQ(w.teamDomain, "acme");
    EXPECT_EQ(w.userId, "U9");
    EXPECT_EQ(w.userEmail, "me@example.com");
    EXPECT_EQ(w.userName, "me");
    EXPECT_FALSE(w.isEnabled);
    EXPECT_EQ(w.status, S::needsReauth);
    EXPECT_EQ(w.lastSyncAt, utc(5, 6, 7));
    EXPECT_EQ(w.addedAt, QDateTime(QDate(2026, 3, 1), QTime(0, 0), QTimeZone::utc()));

    struct Case
    {
        const char* name;
        QJsonObject changes;
        bool workspace;
        S status;
    };
    const Case cases[] = {
        {"google row", {{"provider", "google"}}, false, S::ok},
        {"provider compared exactly", {{"provider", "Slack"}}, false, S::ok},
        {"ok", {{"status", "ok"}}, true, S::ok},
        {"disabled", {{"status", "disabled"}}, true, S::disabled},
        {"error", {{"status", "error"}}, true, S::error},
        {"status compared exactly", {{"status", "OK"}}, true, S::error},
        {"unknown status", {{"status", "paused"}}, true, S::error},
    };
    for (const Case& c : cases) {
        QJsonObject row = full;
        for (auto it = c.changes.begin(); it != c.changes.end(); ++it)
            row.insert(it.key(), it.value());
        const auto converted = CloudConnectedAccount::fromJson(row).toSlackWorkspace();
        ASSERT_EQ(converted.has_value(), c.workspace) << c.name;
        if (converted) {
            EXPECT_EQ(converted->status, c.status) << c.name;
        }
    }

    // No name and no metadata: the placeholder name, empty user, and a new id each time.
    QJsonObject bare = full;
    bare.insert("display_name", QJsonValue::Null);
    bare.remove("metadata");
    const CloudConnectedAccount row = CloudConnectedAccount::fromJson(bare);
    const SlackWorkspace first = *row.toSlackWorkspace();
    EXPECT_EQ(first.teamName, "Unknown Workspace");
    EXPECT_EQ(first.teamDomain, std::nullopt);
    EXPECT_EQ(first.userId, "");
    EXPECT_EQ(first.userName, "");
    EXPECT_FALSE(first.id.isNull());
    EXPECT_NE(first.id, row.toSlackWorkspace()->id);
}
