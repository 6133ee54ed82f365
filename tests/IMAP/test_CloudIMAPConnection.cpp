// An IMAP account row of the back end becoming this machine's account.
#include "CloudIMAPConnection.h"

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

TEST(CloudRecords, IMAPRowBecomesTheLocalAccount)
{
    const QJsonObject full{
        {"id", kRowId},
        {"user_id", kUserId},
        {"email", "me@fastmail.com"},
        {"provider", "fastmail"},
        {"imap_host", "imap.fastmail.com"},
        {"imap_port", 143},
        {"imap_security", "tls"},
        {"username", "me-login"},
        {"display_name", "Me"},
        {"is_enabled", false},
        {"status", "needs_reauth"},
        {"last_error", "Sign in again"},
        {"last_sync_at", "2026-03-04T05:06:07.000"},
        {"connected_at", "2026-03-04T05:06:07.089"},
        {"password_encrypted", "sealed"},
    };
    const IMAPAccount a = CloudIMAPConnection::fromJson(full).toIMAPAccount();
    EXPECT_EQ(a.id, QUuid(kRowId));
    EXPECT_EQ(a.email, "me@fastmail.com");
    EXPECT_EQ(a.provider, IMAPProvider::fastmail);
    EXPECT_EQ(a.imapHost, "imap.fastmail.com");
    EXPECT_EQ(a.imapPort, 143);
    EXPECT_EQ(a.security, IMAPSecurity::tls);
    EXPECT_EQ(a.username, "me-login");
    EXPECT_EQ(a.displayName, "Me");
    EXPECT_FALSE(a.isEnabled);
    EXPECT_EQ(a.status, IMAPAccountStatus::needsReauth);
    EXPECT_EQ(a.statusMessage, "Sign in again");
    EXPECT_EQ(a.lastSyncAt, utc(5, 6, 7));
    EXPECT_EQ(a.createdAt, utc(5, 6, 7, 89));

    struct Case
    {
        const char* name;
        QJsonObject changes;
        IMAPProvider provider;
        IMAPSecurity security;
        IMAPAccountStatus status;
    };
    using P = IMAPProvider;
    using Sec = IMAPSecurity;
    using St = IMAPAccountStatus;
    const Case cases[] = {
        {"unknown provider", {{"provider", "mailbox.org"}}, P::custom, Sec::tls, St::needsReauth},
        {"plain connection", {{"imap_security", "none"}}, P::fastmail, Sec::none, St::needsReauth},
        {"ssl", {{"imap_security", "ssl"}}, P::fastmail, Sec::ssl, St::needsReauth},
        {"unknown security",
         {{"imap_security", "starttls"}},
         P::fastmail,
         Sec::ssl,
         St::needsReauth},
        {"error", {{"status", "error"}}, P::fastmail, Sec::tls, St::error},
        {"disabled", {{"status", "disabled"}}, P::fastmail, Sec::tls, St::disabled},
        {"unknown status", {{"status", "paused"}}, P::fastmail, Sec::tls, St::ok},
    };
    for (const Case& c : cases) {
        QJsonObject row = full;
        for (auto it = c.changes.begin(); it != c.changes.end(); ++it)
            row.insert(it.key(), it.value());
        const IMAPAccount converted = CloudIMAPConnection::fromJson(row).toIMAPAccount();
        EXPECT_EQ(converted.provider, c.provider) << c.name;
        EXPECT_EQ(converted.security, c.security) << c.name;
        EXPECT_EQ(converted.status, c.status) << c.name;
    }
}
