// The daily streak in the running app's graph against ovra-server: a done creates the user's
// streak row, a second done the same day leaves it, and a second machine continues it; a row
// another machine wrote shows in the running app's header once read.
#include "AppContextTest.h"
#include "AppPaths.h"
#include "AppShell.h"
#include "AppViews.h"
#include "Await.h"
#include "Clock.h"
#include "MainWindowModel.h"
#include "StreakCounter.h"
#include "SupabaseAuth.h"
#include "SupabaseClient.h"
#include "TodayViewModel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace ovra;
using namespace ovra::test;

namespace {

const QString kEmail = QStringLiteral("ann@example.com");
const QString kPassword = QStringLiteral("secret-pass");

class StreakWiringTest : public AppContextTest
{
protected:
    bool signIn()
    {
        QSignalSpy handled(&context->supabase, &SupabaseManager::authEventHandled);
        context->supabase.client().auth().signInWithPassword(kEmail, kPassword);
        return QTest::qWaitFor(
            [&] {
                return !handled.isEmpty() && handled.last().value(0).value<AuthChangeEvent>() ==
                                                 AuthChangeEvent::SignedIn;
            },
            5000);
    }

    /// A done through the engine, once its write to the back end has ended.
    bool done(const QString& id)
    {
        Signal s;
        s.key = {SignalSource::gmail, QStringLiteral("acct"), id, std::nullopt};
        s.source = SignalSource::gmail;
        s.sourceId = id;
        s.title = QStringLiteral("Budget numbers");
        s.timestamp = context->clock.now();
        QSignalSpy syncing(&context->streakSync, &StreakSyncManager::isSyncingChanged);
        context->engine.markDone(s);
        return QTest::qWaitFor(
            [&] { return syncing.size() >= 2 && !context->streakSync.isSyncing(); }, 10000);
    }

    QJsonArray streakRows()
    {
        return await(
            context->supabase.client().from(QStringLiteral("user_streaks")).select().execute());
    }
};

} // namespace

TEST_F(StreakWiringTest, DonesReachTheStreakRowAndASecondMachineContinuesIt)
{
    server.signUp(kEmail, kPassword);
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(streakRows().isEmpty()) << "a new user has no row yet";

    // Yesterday's done on this machine, then today's first.
    Decision yesterday;
    yesterday.id = QUuid::createUuid();
    yesterday.key = {SignalSource::gmail, QStringLiteral("acct"), QStringLiteral("y"),
                     std::nullopt};
    yesterday.timestamp = context->clock.now().addDays(-1);
    yesterday.signalTitle = QStringLiteral("Yesterday's item");
    context->ledger.apply(yesterday);
    ASSERT_TRUE(done(QStringLiteral("a")));
    QJsonArray rows = streakRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][u"current_streak"].toInt(), 2);
    EXPECT_EQ(rows[0][u"longest_streak"].toInt(), 2);

    // A second done the same day counts the same day.
    ASSERT_TRUE(done(QStringLiteral("b")));
    rows = streakRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][u"current_streak"].toInt(), 2);

    // Another machine, whose own ledger holds only today's done, continues the streak.
    context.reset();
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    AppPaths::setRootOverride(other.path());
    startContext(server.baseUrl());
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(done(QStringLiteral("c")));
    EXPECT_EQ(StreakCounter(context->ledger, context->clock).calculateStreak(), 1);
    rows = streakRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][u"current_streak"].toInt(), 2);
    EXPECT_EQ(rows[0][u"longest_streak"].toInt(), 2);
    context.reset();
}

// The header of a window left open follows the user's dones without being touched: a sync it did
// not start (the background one) counts it again, which is when a stale row is read again; and
// once a read brings what another machine wrote, it is counted again with nothing else happening.
TEST_F(StreakWiringTest, AWindowLeftOpenCountsTheHeaderAgainAfterEachSyncAndEachNewRow)
{
    server.signUp(kEmail, kPassword);
    ASSERT_TRUE(signIn());
    AppShell shell(*context);
    std::unique_ptr<QObject> window(shell.views().newMainWindowModel());
    auto* today = qobject_cast<TodayViewModel*>(
        static_cast<MainWindowModel*>(window.get())->todayViewModel());
    ASSERT_NE(today, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !context->streakSync.isSyncing(); }, 10000));
    EXPECT_EQ(today->streakCount(), 0);

    // A done the ledger holds, which the window has not counted.
    Decision d;
    d.id = QUuid::createUuid();
    d.key = {SignalSource::gmail, QStringLiteral("acct"), QStringLiteral("d"), std::nullopt};
    d.timestamp = context->clock.now();
    d.signalTitle = QStringLiteral("Budget numbers");
    context->ledger.apply(d);
    await(context->engine.sync());
    EXPECT_TRUE(QTest::qWaitFor([&] { return today->streakCount() == 1; }, 5000))
        << "after a sync the header shows " << today->streakCount();

    // Another machine's dones of yesterday and today.
    const QDate day = context->clock.today();
    await(context->supabase.client()
              .from(QStringLiteral("user_streaks"))
              .upsert(QJsonObject{{"user_id", context->supabase.session().current().userId()},
                                  {"current_streak", 2},
                                  {"longest_streak", 2},
                                  {"last_completion_date", day.toString(Qt::ISODate)},
                                  {"streak_start_date", day.addDays(-1).toString(Qt::ISODate)}},
                      QStringLiteral("user_id"))
              .execute());
    // As the header's own read of a stale row does.
    await(context->streakSync.fetchStreak());
    EXPECT_TRUE(QTest::qWaitFor([&] { return today->streakCount() == 2; }, 5000))
        << "after the read the header shows " << today->streakCount();
    window.reset();
    context.reset();
}
