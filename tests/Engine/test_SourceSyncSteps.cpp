#include "Await.h"
#include "EngineFakes.h"
#include "EngineSignals.h"
#include "LogCapture.h"
#include "SourceHealthMap.h"
#include "SourceRegistry.h"
#include "SourceSyncSteps.h"

#include <QCoro/QCoroTask>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

const QString kFirst = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
const QString kSecond = QStringLiteral("7C9E6679-7425-40DE-944B-E07FC1F90AE7");
const QString kThird = QStringLiteral("A3BB189E-8BF9-3888-9912-ACE4E6543002");

QList<Signal> signalsNamed(std::initializer_list<const char*> names)
{
    QList<Signal> list;
    for (const char* name : names)
        list.append(signalOf(SignalSource::calendar, QString::fromLatin1(name)));
    return list;
}

QStringList primaryIds(const QList<Signal>& list)
{
    QStringList ids;
    for (const Signal& s : list)
        ids.append(s.key.primaryId);
    return ids;
}

class SourceSyncStepsTest : public ::testing::Test
{
protected:
    std::optional<QList<Signal>> run(SyncProvider provider, CancelToken token = {})
    {
        return ovra::test::await(steps.syncProvider(provider, token));
    }

    std::shared_ptr<FakeAccounts> accountsOf(SyncProvider provider)
    {
        auto accounts = std::make_shared<FakeAccounts>();
        registry.setAccountFactory(provider, accounts);
        return accounts;
    }

    SourceRegistry registry;
    SourceHealthMap health;
    SourceSyncSteps steps{registry, health};
    LogCapture log;
};

} // namespace

// Three Google accounts: the first answers late, the second fails, the third answers at once.
TEST_F(SourceSyncStepsTest, FanOutMergesInCompletionOrderAndSurvivesAFailingAccount)
{
    auto google = accountsOf(SyncProvider::googleCalendar);
    auto slow = google->add(kFirst, QStringLiteral("Ann"), QStringLiteral("ann@example.com"));
    auto failing = google->add(kSecond, {}, QStringLiteral("bob@example.com"));
    auto fast = google->add(kThird);
    google->add(QStringLiteral("DISABLED"), {}, {}, false);
    slow->answer = signalsNamed({"s1", "s2"});
    slow->hold();
    failing->statusAfter = SyncStatus::needsReauth();
    failing->error = SignalSourceError::authExpired();
    fast->answer = signalsNamed({"f1"});
    fast->statusAfter = SyncStatus::error(QStringLiteral("Rate limited"));

    QCoro::Task<std::optional<QList<Signal>>> task =
        steps.syncProvider(SyncProvider::googleCalendar, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return fast->finished && failing->finished; }));
    slow->open();
    const std::optional<QList<Signal>> merged = ovra::test::await(std::move(task));

    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(primaryIds(*merged), (QStringList{"f1", "s1", "s2"}));
    EXPECT_EQ(google->made, 3); // the disabled account is not synced
    EXPECT_EQ(health.status("calendar:" + kFirst), SyncStatus::ok());
    EXPECT_EQ(health.status("calendar:" + kSecond), SyncStatus::needsReauth());
    EXPECT_EQ(health.status("calendar:" + kThird), SyncStatus::error("Rate limited"));
    EXPECT_EQ(health.statuses().size(), 3);
    EXPECT_TRUE(log.contains("[AttentionEngine] Syncing 3 Google account(s) - Calendar only"));
    EXPECT_TRUE(log.contains("[AttentionEngine] Calendar sync failed for b***@example.com: "));
    EXPECT_FALSE(log.contains("bob@example.com"));
    EXPECT_TRUE(log.contains(
        "[AttentionEngine] Google sync complete: 3 calendar signals from 3 account(s)"));
}

TEST_F(SourceSyncStepsTest, AccountLabelsAndHealthKeys)
{
    struct Case
    {
        SyncProvider provider;
        SourceAccount account;
        const char* key;
        const char* failureLine;
    };
    const auto account = [](const char* id, std::optional<QString> name,
                            std::optional<QString> email) {
        SourceAccount a;
        a.id = QString::fromLatin1(id);
        a.name = std::move(name);
        a.email = std::move(email);
        return a;
    };
    const Case cases[] = {
        {SyncProvider::googleCalendar, account("G", {}, {}), "calendar:G",
         "Calendar sync failed for Google Account: "},
        {SyncProvider::googleCalendar, account("G", QStringLiteral("Ann"), {}), "calendar:G",
         "Calendar sync failed for Ann: "},
        {SyncProvider::slack, account("T9", QStringLiteral("Acme"), {}), "slack:T9",
         "Slack sync failed for Acme: "},
        {SyncProvider::notion, account("ws-1", {}, {}), "notion:ws-1",
         "Notion sync failed for ws-1: "},
        {SyncProvider::linear, account("org", QStringLiteral("Org"), {}), "linear:org",
         "Linear sync failed for Org: "},
        {SyncProvider::microsoft, account("ms", {}, QStringLiteral("m@x.io")), "microsoft:ms",
         "Microsoft sync failed for m***@x.io: "},
        {SyncProvider::todoist, account("u1", {}, {}), "todoist:u1",
         "Todoist sync failed for u1: "},
        {SyncProvider::tickTick, account("u2", QStringLiteral("Tim"), QStringLiteral("t@x.io")),
         "ticktick:u2", "TickTick sync failed for Tim: "},
        {SyncProvider::imap, account("I", {}, QStringLiteral("i@x.io")), "imap:I",
         "IMAP sync failed for i***@x.io: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto accounts = accountsOf(c.provider);
        accounts->list = {c.account};
        auto source = std::make_shared<FakeSource>();
        source->error = SignalSourceError::networkError(QStringLiteral("offline"));
        source->statusAfter = SyncStatus::error(QStringLiteral("offline"));
        accounts->sources.insert(c.account.id, source);

        const std::optional<QList<Signal>> result = run(c.provider);
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->isEmpty());
        EXPECT_EQ(health.status(QString::fromLatin1(c.key)),
                  SyncStatus::error(QStringLiteral("offline")));
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.failureLine)));
    }
}

TEST_F(SourceSyncStepsTest, SequentialStepsRecordStatusAndLastSync)
{
    const QDateTime earlier = utc("2025-03-14T08:00:00Z");
    const QDateTime cacheTime = utc("2025-03-14T09:00:00Z");
    auto todoist = accountsOf(SyncProvider::todoist);
    auto stale = todoist->add(QStringLiteral("u1"));
    auto fresh = todoist->add(QStringLiteral("u2"));
    auto broken = todoist->add(QStringLiteral("u3"));
    health.setLastSync(SyncProvider::todoist, QStringLiteral("todoist:u1"), earlier);
    // A 401 with a cache: the stale signals count, the status tells the trouble, no date.
    stale->answer = signalsNamed({"stale"});
    stale->statusAfter = SyncStatus::needsReauth();
    fresh->answer = signalsNamed({"fresh"});
    fresh->lastSync = cacheTime;
    broken->error = SignalSourceError::rateLimited();
    broken->statusAfter = SyncStatus::error(QStringLiteral("Rate limited"));

    const std::optional<QList<Signal>> result = run(SyncProvider::todoist);

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(primaryIds(*result), (QStringList{"stale", "fresh"}));
    EXPECT_EQ(health.status("todoist:u1"), SyncStatus::needsReauth());
    EXPECT_EQ(health.status("todoist:u2"), SyncStatus::ok());
    EXPECT_EQ(health.status("todoist:u3"), SyncStatus::error("Rate limited"));
    EXPECT_EQ(health.latestSync(SyncProvider::todoist), cacheTime);
    EXPECT_TRUE(
        log.contains("[AttentionEngine] Todoist sync complete: 2 signals from 3 account(s)"));
}

TEST_F(SourceSyncStepsTest, ProvidersWithoutAccountsYieldNothingAndWriteNothing)
{
    auto slack = accountsOf(SyncProvider::slack);
    slack->add(QStringLiteral("T1"), QStringLiteral("Acme"), {}, false);
    for (SyncProvider provider : {SyncProvider::googleCalendar, SyncProvider::slack,
                                  SyncProvider::notion, SyncProvider::tickTick}) {
        const std::optional<QList<Signal>> result = run(provider);
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->isEmpty());
    }
    EXPECT_TRUE(health.statuses().isEmpty());
    EXPECT_EQ(slack->made, 0);
    EXPECT_TRUE(log.contains("[AttentionEngine] No enabled Google accounts"));
    EXPECT_TRUE(log.contains("[AttentionEngine]   - Acme: enabled=false, status=ok"));
    EXPECT_TRUE(log.contains("[AttentionEngine] No enabled Slack workspaces"));
    EXPECT_TRUE(log.contains("[AttentionEngine] No connected Notion workspaces"));
    EXPECT_TRUE(log.contains("[AttentionEngine] No connected TickTick accounts"));
}

TEST_F(SourceSyncStepsTest, LocalSourcesBehindTheirGate)
{
    auto reminders = std::make_shared<FakeLocal>();
    reminders->fake->error = SignalSourceError::notConnected();
    reminders->fake->statusAfter = SyncStatus::error(QStringLiteral("Full Disk Access required"));
    registry.setLocalFactory(LocalSourceKind::appleReminders, reminders);
    auto calendar = std::make_shared<FakeLocal>();
    calendar->fake->answer = signalsNamed({"e1"});
    registry.setLocalFactory(LocalSourceKind::appleCalendar, calendar);
    auto mail = std::make_shared<FakeLocal>();
    mail->connected = false;
    registry.setLocalFactory(LocalSourceKind::appleMail, mail);

    EXPECT_TRUE(ovra::test::await(steps.syncLocal(LocalSourceKind::appleReminders, {}))->isEmpty());
    EXPECT_EQ(primaryIds(*ovra::test::await(steps.syncLocal(LocalSourceKind::appleCalendar, {}))),
              QStringList{"e1"});
    EXPECT_TRUE(ovra::test::await(steps.syncLocal(LocalSourceKind::appleMail, {}))->isEmpty());

    // A thrown error is recorded with its description, whatever the source set.
    EXPECT_EQ(health.status("appleReminders"), SyncStatus::error("Source not connected"));
    EXPECT_EQ(health.status("appleCalendar"), SyncStatus::ok());
    EXPECT_EQ(health.status("appleMail"), std::nullopt);
    EXPECT_EQ(mail->fake->fetchCount, 0);
    EXPECT_TRUE(log.contains("[AttentionEngine] Apple Mail not connected"));
    EXPECT_TRUE(log.contains("[AttentionEngine] Apple Calendar sync complete: 1 signals"));
}

TEST_F(SourceSyncStepsTest, CancelledStepAbandonsItsFetchesAndRecordsNothing)
{
    auto slack = accountsOf(SyncProvider::slack);
    auto slow = slack->add(QStringLiteral("T1"));
    slow->hold();
    auto quick = slack->add(QStringLiteral("T2"));
    CancelToken token;

    QCoro::Task<std::optional<QList<Signal>>> task = steps.syncProvider(SyncProvider::slack, token);
    ASSERT_TRUE(QTest::qWaitFor([&] { return quick->finished && slow->fetchCount == 1; }));
    token.cancel();
    EXPECT_EQ(ovra::test::await(std::move(task)), std::nullopt);
    EXPECT_FALSE(slow->finished);
    EXPECT_EQ(slow->abandonCount, 1);
    EXPECT_EQ(quick->abandonCount, 0);
    EXPECT_TRUE(health.statuses().isEmpty());
    slow->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow->finished; }));
}

TEST_F(SourceSyncStepsTest, GoogleAccountsFetchAtMostThreeAtOnce)
{
    auto google = accountsOf(SyncProvider::googleCalendar);
    QList<std::shared_ptr<FakeSource>> sources;
    for (const QString& id : {kFirst, kSecond, kThird, QStringLiteral("FOURTH")}) {
        sources.append(google->add(id));
        sources.last()->hold();
    }
    QCoro::Task<std::optional<QList<Signal>>> task =
        steps.syncProvider(SyncProvider::googleCalendar, {});
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return sources[0]->fetchCount + sources[1]->fetchCount + sources[2]->fetchCount == 3;
    }));
    EXPECT_EQ(sources[3]->fetchCount, 0);
    sources[1]->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sources[3]->fetchCount == 1; }));
    for (const auto& source : sources)
        source->open();
    EXPECT_TRUE(ovra::test::await(std::move(task)).has_value());
}
