#include "Log.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace ovra;

namespace {

// Collects lines for the duration of a test.
class Captured
{
public:
    Captured()
    {
        log::setCaptureHook([this](const QString& line) {
            std::lock_guard lock(m_mutex);
            m_lines.append(line);
        });
    }
    ~Captured() { log::setCaptureHook(nullptr); }
    QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

} // namespace

TEST(Log, LinesCarryTheComponentAndReachTheHook)
{
    const Captured captured;
    log::info(QStringLiteral("AttentionEngine"),
              QStringLiteral("Background sync started (5 min interval)"));
    log::warning(QStringLiteral("IMAP"), QStringLiteral("retrying"));
    log::error(QStringLiteral("Store"), QStringLiteral("failed"));
    log::debug(QStringLiteral("SupabaseConfig"), QStringLiteral("Loaded"));
    EXPECT_EQ(captured.lines(),
              QStringList({QStringLiteral("[AttentionEngine] Background sync started (5 min "
                                          "interval)"),
                           QStringLiteral("[IMAP] retrying"), QStringLiteral("[Store] failed"),
                           QStringLiteral("[SupabaseConfig] Loaded")}));
}

TEST(Log, HookSeesEveryLineFromManyThreadsWhole)
{
    const Captured captured;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                log::info(QStringLiteral("T%1").arg(t), QStringLiteral("line %1").arg(i));
        });
    for (auto& thread : threads)
        thread.join();
    const QStringList lines = captured.lines();
    ASSERT_EQ(lines.size(), 200);
    EXPECT_EQ(lines.filter(QStringLiteral("[T3] line ")).size(), 50);
    EXPECT_TRUE(lines.contains(QStringLiteral("[T2] line 49")));
}

TEST(Log, CategoryIsNamedAfterTheComponentAndKeptForTheProcess)
{
    const QLoggingCategory& first = log::category(QStringLiteral("Slack"));
    EXPECT_STREQ(first.categoryName(), "com.ovra.Slack");
    EXPECT_EQ(&first, &log::category(QStringLiteral("Slack")));
    EXPECT_STREQ(log::category(QStringLiteral("Google")).categoryName(), "com.ovra.Google");
}

TEST(Redact, SecretsShowOnlyTheirLength)
{
    const QString token = QStringLiteral("ya29.a0AfH6SMBx-very-secret");
    EXPECT_EQ(redact::secret(token), QStringLiteral("<redacted 27 chars>"));
    EXPECT_EQ(redact::secret({}), QStringLiteral("<redacted 0 chars>"));
}

TEST(Redact, TextBecomesAStableFingerprint)
{
    const QString subject = QStringLiteral("Quarterly numbers for Alice");
    const QString a = redact::text(subject);
    EXPECT_EQ(a, redact::text(subject));
    EXPECT_NE(a, redact::text(subject + QLatin1Char('.')));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^<text#[0-9a-f]{8}>$")).match(a).hasMatch())
        << a.toStdString();
    EXPECT_FALSE(a.contains(QStringLiteral("Alice")));
}

TEST(Redact, EmailKeepsFirstCharacterAndDomain)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("jane.doe@example.com"), QStringLiteral("j***@example.com")},
        {QStringLiteral("j@example.com"), QStringLiteral("j***@example.com")},
        {QStringLiteral("\"a@b\"@example.com"), QStringLiteral("\"***@example.com")},
        {QStringLiteral("👍🏽x@example.com"), QStringLiteral("👍🏽***@example.com")},
        {QStringLiteral("@example.com"), QStringLiteral("***@example.com")},
        {QStringLiteral("no-at-sign"), QStringLiteral("***")},
    };
    for (const auto& [address, expected] : cases)
        EXPECT_EQ(redact::email(address), expected) << address.toStdString();
}
