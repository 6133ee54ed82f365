// The settings' copy of the engine's health: the first refresh, the syncing marks of "Sync Now"
// and how every kind settles afterwards, and the dates it keeps.
#include "EngineFixture.h"
#include "SyncHealthViewModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

class SyncHealthViewModelTest : public EngineFixture
{
protected:
    std::unique_ptr<SyncHealthViewModel> makeModel()
    {
        makeEngine();
        auto model = std::make_unique<SyncHealthViewModel>(*engine, clock);
        EXPECT_TRUE(model->syncStatuses().isEmpty()) << "the first frame sees no statuses";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model->syncStatuses().isEmpty(); }, 5000));
        return model;
    }

    static bool anySyncing(const SyncHealthViewModel& model)
    {
        for (const SyncStatus& status : model.syncStatuses()) {
            if (status == SyncStatus::syncing())
                return true;
        }
        return false;
    }

    static bool syncAllEnded(SyncHealthViewModel& model)
    {
        return QTest::qWaitFor([&] { return !model.isSyncing(); }, 10000);
    }
};

} // namespace

// Nothing connected: every kind the engine reports is disabled and stays so; Gmail, which no
// sync step visits, is marked like any kind without an entry and must not stay "syncing".
TEST_F(SyncHealthViewModelTest, NothingConnectedLeavesNoKindSyncing)
{
    auto model = makeModel();
    for (SignalSource source : allSignalSources()) {
        if (source != SignalSource::gmail) {
            EXPECT_EQ(model->syncStatuses().value(source), SyncStatus::disabled())
                << rawValue(source).toStdString();
        }
    }
    ASSERT_FALSE(model->syncStatuses().contains(SignalSource::gmail));

    QStringList gmailSeen;
    QStringList slackSeen;
    QObject::connect(model.get(), &SyncHealthViewModel::syncStatusesChanged, model.get(), [&] {
        const QVariantMap shown = model->property("syncStatuses").toMap();
        gmailSeen.append(shown.value(QStringLiteral("gmail")).toString());
        slackSeen.append(shown.value(QStringLiteral("slack")).toString());
    });
    model->syncNow();
    ASSERT_TRUE(syncAllEnded(*model));

    EXPECT_TRUE(gmailSeen.contains(QStringLiteral("syncing")));
    EXPECT_FALSE(slackSeen.contains(QStringLiteral("syncing")));
    EXPECT_FALSE(anySyncing(*model));
    EXPECT_FALSE(model->syncStatuses().contains(SignalSource::gmail));
}

// While the engine syncs, every kind that is not disabled reads "syncing", an earlier error
// included; afterwards each shows the engine's verdict, Outlook, Teams and IMAP too, and a
// kind the engine reports without a date keeps the one it had.
TEST_F(SyncHealthViewModelTest, SyncAllMarksThenSettlesEveryKindFromTheEngine)
{
    const QDateTime earlier = kNow.addSecs(-3600);
    auto slack = accountsOf(SyncProvider::slack);
    auto held = slack->add(QStringLiteral("T1"));
    auto notion = accountsOf(SyncProvider::notion);
    notion->add(QStringLiteral("ws1"))->statusAfter =
        SyncStatus::error(QStringLiteral("Rate limited"));
    auto microsoft = accountsOf(SyncProvider::microsoft);
    auto refused = microsoft->add(QStringLiteral("ms1"));
    refused->error = SignalSourceError::authExpired();
    refused->statusAfter = SyncStatus::needsReauth();
    auto imap = accountsOf(SyncProvider::imap);
    imap->add(QStringLiteral("A3BB189E-8BF9-3888-9912-ACE4E6543002"));
    auto google = accountsOf(SyncProvider::googleCalendar);
    google->add(QStringLiteral("G1"));
    google->list[0].lastSyncAt = earlier;

    auto model = makeModel();
    model->syncNow();
    ASSERT_TRUE(syncAllEnded(*model));
    ASSERT_EQ(model->syncStatuses().value(SignalSource::notion).kind(), SyncStatus::Kind::error);
    EXPECT_EQ(model->lastSyncDates().value(SignalSource::calendar), earlier);

    held->hold();
    google->list[0].lastSyncAt.reset();
    model->syncNow();
    EXPECT_TRUE(model->isSyncing());
    for (SignalSource source : {SignalSource::slack, SignalSource::notion, SignalSource::outlook,
                                SignalSource::teams, SignalSource::imap, SignalSource::gmail}) {
        EXPECT_EQ(model->syncStatuses().value(source), SyncStatus::syncing())
            << rawValue(source).toStdString();
    }
    EXPECT_EQ(model->syncStatuses().value(SignalSource::linear), SyncStatus::disabled());
    held->open();
    ASSERT_TRUE(syncAllEnded(*model));

    EXPECT_FALSE(anySyncing(*model));
    EXPECT_EQ(model->syncStatuses().value(SignalSource::slack), SyncStatus::ok());
    EXPECT_EQ(model->syncStatuses().value(SignalSource::notion),
              SyncStatus::error(QStringLiteral("Rate limited")));
    EXPECT_EQ(model->syncStatuses().value(SignalSource::outlook), SyncStatus::needsReauth());
    EXPECT_EQ(model->syncStatuses().value(SignalSource::teams), SyncStatus::needsReauth());
    EXPECT_EQ(model->syncStatuses().value(SignalSource::imap), SyncStatus::ok());
    EXPECT_EQ(model->lastSyncDates().value(SignalSource::calendar), earlier);
}

// "Last synced" names the newest of the kinds' dates, and moves on with the clock while the
// screen stays open.
TEST_F(SyncHealthViewModelTest, LastSyncedIsTheNewestDateAndFollowsTheClock)
{
    localOf(LocalSourceKind::appleReminders)->lastSync = kNow.addSecs(-3600);
    localOf(LocalSourceKind::appleCalendar)->lastSync = kNow.addSecs(-120);
    auto model = makeModel();
    ASSERT_EQ(model->lastSyncDates().size(), 2);
    EXPECT_EQ(model->lastSyncedText(), QStringLiteral("Last synced 2 min. ago"));

    QSignalSpy changed(model.get(), &SyncHealthViewModel::lastSyncedTextChanged);
    clock.advance(3600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() > 0; }, 10000));
    EXPECT_EQ(model->property("lastSyncedText").toString(),
              QStringLiteral("Last synced 1 hr. ago"));
}
