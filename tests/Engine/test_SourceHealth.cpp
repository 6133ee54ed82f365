#include "Await.h"
#include "EngineFixture.h"
#include "LogCapture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

const QString kGoogleA = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
const QString kGoogleB = QStringLiteral("7C9E6679-7425-40DE-944B-E07FC1F90AE7");
const QString kImap = QStringLiteral("A3BB189E-8BF9-3888-9912-ACE4E6543002");

class SourceHealthTest : public EngineFixture
{};

} // namespace

// One sync over a mix of working, failing, empty and absent integrations, then the summary.
TEST_F(SourceHealthTest, HealthTableAfterAMixedRun)
{
    const QDateTime t1 = kNow.addSecs(-3600);
    const QDateTime t2 = kNow.addSecs(-60);

    auto google = accountsOf(SyncProvider::googleCalendar);
    google->add(kGoogleA)->answer = {dm("g")};
    auto reauth = google->add(kGoogleB);
    reauth->error = SignalSourceError::authExpired();
    reauth->statusAfter = SyncStatus::needsReauth();
    google->list[0].lastSyncAt = t1;
    google->add(QStringLiteral("OFF"), {}, {}, false);
    google->list[2].lastSyncAt = t2; // a disabled account's date still counts

    auto notion = accountsOf(SyncProvider::notion);
    notion->add(QStringLiteral("ws1"));
    auto broken = notion->add(QStringLiteral("ws2"));
    broken->statusAfter = SyncStatus::error(QStringLiteral("Rate limited"));

    auto microsoft = accountsOf(SyncProvider::microsoft);
    auto outlook = microsoft->add(QStringLiteral("ms1"));
    outlook->lastSync = t1;

    auto imap = accountsOf(SyncProvider::imap);
    auto rejected = imap->add(kImap, {}, QStringLiteral("me@mail.test"));
    rejected->error = SignalSourceError::networkError(QStringLiteral("login rejected"));
    rejected->statusAfter = SyncStatus::needsReauth();
    imap->list[0].lastSyncAt = t2;

    accountsOf(SyncProvider::linear); // registered, no organisation
    auto messages = localOf(LocalSourceKind::messages);
    messages->fake->answer = {dm("m")};
    messages->lastSync = t2;
    auto reminders = localOf(LocalSourceKind::appleReminders);
    reminders->fake->error = SignalSourceError::notConnected();
    auto calendar = localOf(LocalSourceKind::appleCalendar);
    calendar->lastSync = t1;
    localOf(LocalSourceKind::appleMail)->connected = false;

    makeEngine();
    QSignalSpy healthChanged(engine.get(), &AttentionEngine::sourceHealthChanged);
    runSync();
    EXPECT_GT(healthChanged.count(), 0);
    EXPECT_EQ(engine->sourceHealthForQml().value("imap:" + kImap).toString(),
              SyncStatus::needsReauth().description());

    LogCapture log;
    const QMap<SignalSource, SyncStatus> table = ovra::test::await(engine->refreshSourceHealth());

    using S = SignalSource;
    const QMap<S, SyncStatus> expected = {
        {S::calendar, SyncStatus::needsReauth()},
        {S::slack, SyncStatus::disabled()},
        {S::message, SyncStatus::ok()},
        {S::notion, SyncStatus::error("Rate limited")},
        {S::linear, SyncStatus::disabled()},
        {S::outlook, SyncStatus::ok()},
        {S::teams, SyncStatus::ok()},
        {S::imap, SyncStatus::needsReauth()},
        {S::appleReminders, SyncStatus::error("Source not connected")},
        {S::appleCalendar, SyncStatus::ok()},
        {S::todoist, SyncStatus::disabled()},
        {S::appleMail, SyncStatus::disabled()},
        {S::ticktick, SyncStatus::disabled()},
    };
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(table.value(it.key()), it.value()) << rawValue(it.key()).toStdString();
    // Nothing syncs Gmail, so it has no row rather than a "never synced" that never changes.
    EXPECT_FALSE(table.contains(S::gmail));
    EXPECT_EQ(table.size(), expected.size());

    EXPECT_EQ(log.lines().filter("[AttentionEngine] Notion health check - key=").size(), 2);
    EXPECT_TRUE(log.contains("[AttentionEngine] Notion health check - key=notion:ws2, "
                             "status=error(\"Rate limited\")"));
    EXPECT_TRUE(log.contains("[AttentionEngine] Notion final health: "));

    EXPECT_EQ(engine->lastSyncDate(S::calendar), t2);
    EXPECT_EQ(engine->lastSyncDate(S::outlook), t1);
    EXPECT_EQ(engine->lastSyncDate(S::teams), t1);
    EXPECT_EQ(engine->lastSyncDate(S::imap), t2);
    EXPECT_EQ(engine->lastSyncDate(S::message), t2);
    EXPECT_EQ(engine->lastSyncDate(S::appleCalendar), t1);
    EXPECT_EQ(engine->lastSyncDate(S::notion), std::nullopt); // sources reported no date
    EXPECT_EQ(engine->lastSyncDate(S::gmail), std::nullopt);
    EXPECT_EQ(engine->lastSyncDate(S::slack), std::nullopt);
}

TEST_F(SourceHealthTest, AggregateIsTheFirstAccountThatIsNotOk)
{
    struct Case
    {
        const char* name;
        QList<std::optional<SyncStatus>> statuses; // none: never written
        SyncStatus expected;
    };
    const Case cases[] = {
        {"all ok", {SyncStatus::ok(), SyncStatus::ok()}, SyncStatus::ok()},
        {"ok then error", {SyncStatus::ok(), SyncStatus::error("x")}, SyncStatus::error("x")},
        {"never then reauth", {std::nullopt, SyncStatus::needsReauth()}, SyncStatus::neverSynced()},
        {"no accounts", {}, SyncStatus::disabled()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SourceRegistry local;
        SourceHealthMap health;
        auto linear = std::make_shared<FakeAccounts>();
        for (int i = 0; i < c.statuses.size(); ++i) {
            const QString id = QStringLiteral("org%1").arg(i);
            linear->add(id);
            if (c.statuses[i])
                health.setStatus("linear:" + id, *c.statuses[i]);
        }
        local.setAccountFactory(SyncProvider::linear, linear);
        SourceHealthSummary summary(local, health);
        EXPECT_EQ(ovra::test::await(summary.refreshSourceHealth()).value(SignalSource::linear),
                  c.expected);
    }
}

TEST_F(SourceHealthTest, LocalFeatures)
{
    SourceHealthMap health;
    auto reminders = std::make_shared<FakeLocal>();
    auto messages = std::make_shared<FakeLocal>();
    messages->connected = false;
    messages->fake->status = SyncStatus::ok();
    auto mail = std::make_shared<FakeLocal>();
    registry.setLocalFactory(LocalSourceKind::appleReminders, reminders);
    registry.setLocalFactory(LocalSourceKind::messages, messages);
    registry.setLocalFactory(LocalSourceKind::appleMail, mail);
    SourceHealthSummary summary(registry, health);
    const auto status = [&](SignalSource source) {
        return ovra::test::await(summary.refreshSourceHealth()).value(source);
    };

    EXPECT_EQ(status(SignalSource::appleReminders), SyncStatus::neverSynced());
    reminders->lastSync = kNow;
    EXPECT_EQ(status(SignalSource::appleReminders), SyncStatus::ok());
    health.setStatus("appleReminders", SyncStatus::error("boom"));
    EXPECT_EQ(status(SignalSource::appleReminders), SyncStatus::error("boom"));
    reminders->connected = false;
    EXPECT_EQ(status(SignalSource::appleReminders), SyncStatus::disabled());

    EXPECT_EQ(status(SignalSource::message), SyncStatus::disabled());
    EXPECT_EQ(status(SignalSource::appleMail), SyncStatus::neverSynced());
    EXPECT_EQ(status(SignalSource::appleCalendar), SyncStatus::disabled()); // not registered
}
