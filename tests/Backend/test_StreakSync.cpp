#include "StreakCounter.h"
#include "StreakSyncManager.h"

#include "Await.h"
#include "DecisionLedger.h"
#include "HoldingRelay.h"
#include "Json.h"
#include "LogCapture.h"
#include "PersistenceController.h"
#include "ReconciledStreakSource.h"
#include "ServerFixture.h"
#include "SignedInUser.h"
#include "Sqlite.h"
#include "SteppingClock.h"
#include "StreakUpload.h"
#include "SupabaseClient.h"
#include "SupabaseError.h"
#include "UserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using ovra::DecisionType;
using ovra::StreakSyncManager;
using ovra::test::await;
using ovra::test::SignedInUser;

namespace {

const QTimeZone kBerlin("Europe/Berlin");
const QTimeZone kTokyo("Asia/Tokyo");
const QTimeZone kLosAngeles("America/Los_Angeles");

QDateTime at(const QTimeZone& zone, const char* localTime)
{
    QDateTime t = QDateTime::fromString(QString::fromLatin1(localTime), Qt::ISODate);
    t.setTimeZone(zone);
    return t;
}

/// A decision of `type` on the mail item `item`, made at `t`.
ovra::Decision decisionAt(const QDateTime& t, const QString& item,
                          DecisionType type = DecisionType::done)
{
    ovra::Decision d;
    d.id = QUuid::createUuid();
    d.key = {ovra::SignalSource::gmail, QStringLiteral("acct"), item, std::nullopt};
    d.type = type;
    d.timestamp = t;
    d.signalTitle = QStringLiteral("t");
    return d;
}

class StreakCounterTest : public ::testing::Test
{
protected:
    void done(const char* localTime, DecisionType type = DecisionType::done)
    {
        ledger.apply(decisionAt(at(clock.timeZone(), localTime), QString::number(++m_items), type));
    }

    ovra::ManualClock clock{at(kBerlin, "2026-03-30T12:00:00"), kBerlin};
    ovra::PersistenceController store{QStringLiteral(":memory:")};
    ovra::DecisionLedger ledger{store, clock};
    ovra::StreakCounter counter{ledger, clock};
    int m_items = 0;
};

TEST_F(StreakCounterTest, CountsCalendarDaysEndingTodayOrYesterday)
{
    EXPECT_EQ(counter.calculateStreak(), 0);
    // Across the spring change (29 March has 23 hours): 23:59 and 00:01 are two days.
    done("2026-03-28T23:59:00");
    done("2026-03-29T00:01:00");
    EXPECT_EQ(counter.calculateStreak(), 2);
    EXPECT_TRUE(counter.hasCompletion(QDate(2026, 3, 29)));
    done("2026-03-30T08:00:00", DecisionType::ignored);
    EXPECT_EQ(counter.calculateStreak(), 2);
    done("2026-03-30T09:00:00");
    EXPECT_EQ(counter.calculateStreak(), 3);
    clock.setNow(at(kBerlin, "2026-04-01T09:00:00"));
    EXPECT_EQ(counter.calculateStreak(), 0);
    // The run that ended before.
    EXPECT_EQ(counter.runEndingOn(QDate(2026, 3, 30)), 3);
    EXPECT_EQ(counter.runEndingOn(QDate(2026, 3, 31)), 0);
}

TEST_F(StreakCounterTest, StopsAtThirtyOneAndAReopenedItemNoLongerCounts)
{
    for (int day = 0; day < 40; ++day) {
        const QDateTime t = clock.now().addDays(-day);
        done(t.toString(Qt::ISODate).left(19).toLatin1().constData());
    }
    EXPECT_EQ(counter.calculateStreak(), 31);
    clock.setNow(clock.now().addDays(1));
    EXPECT_EQ(counter.calculateStreak(), 30);
    clock.setNow(clock.now().addDays(-1));

    // Today's only done item is reopened: the streak runs through yesterday.
    ledger.reopen(
        {ovra::SignalSource::gmail, QStringLiteral("acct"), QStringLiteral("1"), std::nullopt});
    EXPECT_FALSE(counter.hasCompletion(clock.today()));
    EXPECT_EQ(counter.calculateStreak(), 30);
}

// An upload kept by a version whose uploads carried no longest streak stands for its own done: a
// later done that replaces it still takes on its streak as the longest.
TEST(StreakUploadTest, KeepsItsLongestStreakAndReadsOneKeptWithout)
{
    const ovra::StreakUpload kept{QStringLiteral("U"), 2, QDate(2026, 6, 12), QDate(2026, 6, 11),
                                  9};
    EXPECT_EQ(ovra::StreakUpload::fromJson(kept.toJson()), kept);
    const ovra::StreakUpload old = ovra::StreakUpload::fromJson(
        ovra::json::parseObject(R"({"user_id":"U","current_streak":4,)"
                                R"("last_completion_date":"2026-06-10"})"));
    EXPECT_EQ(old.longestStreak, 4);
    EXPECT_FALSE(old.streakStartDay.has_value());
}

class StreakSyncTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.isRunning()); }

    /// Puts the user's row as given, as if other machines had left it so (a write alone would
    /// never take it back).
    void storeCloud(SignedInUser& user, int current, int longest, const QString& lastDate)
    {
        auto remove = server.server().database().prepare(
            "DELETE FROM user_streaks WHERE lower(user_id) = lower(?)");
        remove.bind(1, user.id());
        remove.run();
        await(user.client()
                  .from("user_streaks")
                  .upsert(QJsonObject{{"user_id", user.id()},
                                      {"current_streak", current},
                                      {"longest_streak", longest},
                                      {"last_completion_date", lastDate}},
                          "user_id")
                  .execute());
    }

    QJsonObject cloudRow(SignedInUser& user)
    {
        return await(user.client().from("user_streaks").select().eq("user_id", user.id()).execute())
            .first()
            .toObject();
    }

    /// The row as "current/longest/last done/start".
    std::string rowText(SignedInUser& user)
    {
        const QJsonObject row = cloudRow(user);
        return QStringLiteral("%1/%2/%3/%4")
            .arg(row.value("current_streak").toInt())
            .arg(row.value("longest_streak").toInt())
            .arg(row.value("last_completion_date").toString(),
                 row.value("streak_start_date").toString())
            .toStdString();
    }

    /// How many rows of `user_streaks` the back end holds for `userId`.
    qint64 rowsOf(const QString& userId)
    {
        auto count = server.server().database().prepare(
            "SELECT COUNT(*) FROM user_streaks WHERE lower(user_id) = lower(?)");
        count.bind(1, userId);
        count.step();
        return count.integer(0);
    }

    /// Signs `email`, whose account exists, in on `machine`'s manager, as the same app would after
    /// its last user signed out.
    void signInOn(SignedInUser& machine, const QString& email)
    {
        QSignalSpy handled(machine.manager.get(), &ovra::SupabaseManager::authEventHandled);
        await(machine.manager->signIn(email, QStringLiteral("correct horse")));
        ASSERT_TRUE(SignedInUser::waitFor(handled, ovra::AuthChangeEvent::SignedIn));
    }

    /// User settings in `dir` that can be read but refuse every write.
    static std::unique_ptr<ovra::UserDefaults> unwritableSettings(const QTemporaryDir& dir)
    {
        const QString file = dir.filePath(QStringLiteral("defaults.sqlite"));
        auto settings = std::make_unique<ovra::UserDefaults>(file);
        ovra::SqliteDatabase(file).exec(
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON defaults BEGIN SELECT "
                           "RAISE(ABORT, 'disk full'); END"));
        return settings;
    }

    ovra::test::ServerFixture server;
    /// The machine's ledger, without a done: these machines know only the streaks they are given.
    ovra::PersistenceController store{QStringLiteral(":memory:")};
    ovra::DecisionLedger ledger{store, ovra::Clock::system()};
    /// The signed-in user's own settings.
    ovra::UserDefaults settings{QStringLiteral(":memory:")};
};

/// One of the user's machines: its own clock (in Berlin unless told), ledger, settings and streak
/// sync; a done as the engine records it, and the Today header as it is built.
struct Machine
{
    Machine(SignedInUser& user, const char* localNow, const QTimeZone& zone = kBerlin)
        : zone(zone), clock(at(zone, localNow), zone),
          streaks(*user.manager, ledger, clock, settings)
    {}

    /// Dones of earlier days, on each day from `first` to `last`, whose uploads were taken.
    void doneEachDay(QDate first, const QDate& last)
    {
        for (; first <= last; first = first.addDays(1))
            ledger.apply(doneAt(clock.at(first, QTime(12, 0))));
    }
    /// A done at `localTime`, and its upload once it has ended; the upload runs at `sentAt`
    /// when given (the event loop was busy meanwhile).
    void done(const char* localTime, const char* sentAt = nullptr)
    {
        clock.setNow(at(zone, localTime));
        const QDateTime doneTime = clock.now();
        ledger.apply(doneAt(doneTime));
        const QDate day = clock.local(doneTime).date();
        const int streak = counter.runEndingOn(day);
        const std::optional<QDateTime> start = counter.streakStartDate(streak, day);
        if (sentAt)
            clock.setNow(at(zone, sentAt));
        await(streaks.recordCompletion(streak, doneTime, start));
    }
    /// The number the Today header shows at `localTime`.
    int header(const char* localTime) { return header(at(zone, localTime)); }
    int header(const QDateTime& t)
    {
        clock.setNow(t);
        return todayStreak.currentStreak();
    }
    bool keepsAnUpload() const { return settings.contains(StreakSyncManager::kKeptUploadKey); }

    static ovra::Decision doneAt(const QDateTime& t)
    {
        return decisionAt(t, QUuid::createUuid().toString());
    }

    QTimeZone zone;
    ovra::test::SteppingClock clock;
    ovra::PersistenceController store{QStringLiteral(":memory:")};
    ovra::DecisionLedger ledger{store, clock};
    ovra::StreakCounter counter{ledger, clock};
    ovra::UserDefaults settings{QStringLiteral(":memory:")};
    StreakSyncManager streaks;
    ovra::ReconciledStreakSource todayStreak{ledger, streaks, clock};
};

// The header shows the streak the local count and the cloud's make together: a local streak that
// began on the day after the cloud's last done, or earlier, continues it. The header writes the
// row only when it is behind that streak, with the day of the last done, never a later one. What
// it writes ends no earlier than the row and is longer on the same day, so the back end takes it:
// built again, the header writes nothing more.
TEST_F(StreakSyncTest, ReconcileUnderTwoTimeZones)
{
    struct Case
    {
        const char* name;
        int cloud;
        const char* cloudLast;
        int local;
        /// The local streak runs through today, else through yesterday.
        bool doneToday;
        int shown;
        /// The row written (current streak, last done, start); 0: nothing is written.
        int written;
        const char* last;
        const char* start;
    };
    const Case cases[] = {
        {"cloud current, ended yesterday", 12, "2026-06-09", 3, false, 12, 0, "", ""},
        {"a done the day after the cloud's last continues it", 12, "2026-06-09", 3, true, 13, 13,
         "2026-06-10", "2026-05-29"},
        {"cloud ended the day before the local streak began", 12, "2026-06-07", 3, true, 15, 15,
         "2026-06-10", "2026-05-27"},
        {"cloud stale, a day missed in between", 12, "2026-06-06", 3, true, 3, 0, "", ""},
        {"cloud behind", 2, "2026-06-10", 5, true, 5, 5, "2026-06-10", "2026-06-06"},
        {"cloud behind, no done yet today", 2, "2026-06-08", 5, false, 5, 5, "2026-06-09",
         "2026-06-05"},
        {"equal", 4, "2026-06-10", 4, true, 4, 0, "", ""},
        // A machine in a zone ahead marked a day done that this one has not reached yet.
        {"the cloud's last done is a later day than today", 1, "2026-06-11", 3, true, 4, 4,
         "2026-06-11", "2026-06-08"},
    };
    for (const QTimeZone& zone : {kTokyo, kLosAngeles}) {
        // Noon of 10 June in each zone.
        ovra::ManualClock clock(at(zone, "2026-06-10T12:00:00"), zone);
        SignedInUser user(server,
                          QStringLiteral("streak-%1@example.com")
                              .arg(QString::fromLatin1(zone.id()).section('/', -1)),
                          clock);
        StreakSyncManager streaks(*user.manager, ledger, clock, settings);
        // Nothing fetched yet: the local count, and no write.
        EXPECT_EQ(streaks.reconcile(4, std::nullopt), 4);
        EXPECT_FALSE(streaks.isSyncing());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(zone.id().constData()) + ": " + c.name);
            storeCloud(user, c.cloud, c.cloud, QString::fromLatin1(c.cloudLast));
            await(streaks.fetchStreak());
            ASSERT_TRUE(streaks.hasFetchedInitialStreak());
            QSignalSpy synced(&streaks, &StreakSyncManager::cloudStreakChanged);
            const auto header = [&] {
                return streaks.reconcile(c.local,
                                         c.doneToday ? std::optional(clock.now()) : std::nullopt);
            };
            EXPECT_EQ(header(), c.shown);
            if (c.written) {
                if (!QTest::qWaitFor([&] { return synced.size() == 1 && !streaks.isSyncing(); })) {
                    ADD_FAILURE() << "nothing was written";
                    continue;
                }
                // Days of the user's own calendar in either zone; the streak written is the
                // longest.
                EXPECT_EQ(rowText(user),
                          QStringLiteral("%1/%1/%2/%3")
                              .arg(c.written)
                              .arg(QString::fromLatin1(c.last), QString::fromLatin1(c.start))
                              .toStdString());
            } else {
                // A write would have begun by now.
                EXPECT_FALSE(streaks.isSyncing());
                EXPECT_EQ(cloudRow(user).value("current_streak").toInt(), c.cloud);
            }
            for (int build = 0; build < 3; ++build) {
                EXPECT_EQ(header(), c.shown);
                EXPECT_FALSE(streaks.isSyncing()) << "written again";
            }
        }
    }
}

TEST_F(StreakSyncTest, CompletionsNearMidnightUTCKeepTheirLocalDay)
{
    // The session keeps the real clock; the streak's clock is moved between the two machines.
    SignedInUser user(server, QStringLiteral("midnight@example.com"));
    const auto machine = [&](ovra::ManualClock& clock) {
        return std::make_unique<StreakSyncManager>(*user.manager, ledger, clock, settings);
    };

    // Tokyo, 08:00 on 10 June (23:00 UTC the day before): a five-day streak.
    ovra::ManualClock tokyo(at(kTokyo, "2026-06-10T08:00:00"), kTokyo);
    auto first = machine(tokyo);
    await(first->recordCompletion(5, tokyo.now(), first->streakStartDate(5)));
    QJsonObject row = cloudRow(user);
    EXPECT_EQ(row.value("last_completion_date").toString(), "2026-06-10");
    EXPECT_EQ(row.value("streak_start_date").toString(), "2026-06-06");
    // Two hours later (01:00 UTC, a new UTC day) a new machine completes an item: still the
    // same day of the streak, not a sixth.
    tokyo.setNow(at(kTokyo, "2026-06-10T10:00:00"));
    auto second = machine(tokyo);
    await(second->recordCompletion(1, tokyo.now(), second->streakStartDate(1)));
    EXPECT_EQ(cloudRow(user).value("current_streak").toInt(), 5);

    // Los Angeles, 20:00 on 9 June (03:00 UTC on the 10th), another user's machines.
    SignedInUser west(server, QStringLiteral("midnight-west@example.com"));
    ovra::ManualClock losAngeles(at(kLosAngeles, "2026-06-09T20:00:00"), kLosAngeles);
    const auto westMachine = [&](ovra::ManualClock& clock) {
        return std::make_unique<StreakSyncManager>(*west.manager, ledger, clock, settings);
    };
    auto third = westMachine(losAngeles);
    await(third->updateStreak(5, losAngeles.now(), third->streakStartDate(5)));
    EXPECT_EQ(cloudRow(west).value("last_completion_date").toString(), "2026-06-09");
    // On the 11th nothing was done on the 10th: the cloud's streak has ended.
    losAngeles.setNow(at(kLosAngeles, "2026-06-11T10:00:00"));
    auto fourth = westMachine(losAngeles);
    await(fourth->fetchStreak());
    EXPECT_EQ(fourth->reconcile(0, std::nullopt), 0);
}

TEST_F(StreakSyncTest, ANewMachineContinuesTheCloudStreakAndNeverLowersTheLongest)
{
    ovra::ManualClock clock(at(kBerlin, "2026-06-10T12:00:00"), kBerlin);
    SignedInUser user(server, QStringLiteral("longest@example.com"), clock);
    storeCloud(user, 12, 20, "2026-06-09");

    // A fresh machine knows only today's completion.
    StreakSyncManager streaks(*user.manager, ledger, clock, settings);
    ovra::test::LogCapture logs;
    await(streaks.recordCompletion(1, clock.now(), streaks.streakStartDate(1)));
    QJsonObject row = cloudRow(user);
    EXPECT_EQ(row.value("current_streak").toInt(), 13);
    EXPECT_EQ(row.value("longest_streak").toInt(), 20);
    // Twelve days before today, as a day of the user's calendar.
    EXPECT_EQ(row.value("streak_start_date").toString(), "2026-05-29");
    // A second completion the same day changes nothing.
    await(streaks.recordCompletion(1, clock.now(), streaks.streakStartDate(1)));
    EXPECT_EQ(cloudRow(user).value("current_streak").toInt(), 13);
    const QStringList lines = logs.lines().filter("[StreakSyncManager]");
    const auto updated =
        lines.indexOf("[StreakSyncManager] Updated streak to 13 days (longest: 20)");
    ASSERT_GE(updated, 1);
    EXPECT_EQ(lines.at(updated - 1), "[StreakSyncManager] Fetched streak: 13 days");

    // The next day, a streak of 0 sends no start date, and the longest stays.
    clock.setNow(at(kBerlin, "2026-06-11T12:00:00"));
    await(streaks.updateStreak(0, clock.now(), streaks.streakStartDate(0)));
    row = cloudRow(user);
    EXPECT_EQ(row.value("current_streak").toInt(), 0);
    EXPECT_EQ(row.value("longest_streak").toInt(), 20);
    EXPECT_TRUE(row.value("streak_start_date").isNull());

    // Signed out: nothing fetched, nothing reconciled from the cloud.
    user.signOut();
    streaks.resetForSignOut();
    EXPECT_FALSE(streaks.cloudStreak().has_value());
    EXPECT_EQ(streaks.reconcile(2, std::nullopt), 2);
    await(streaks.fetchStreak());
    EXPECT_TRUE(logs.contains("[StreakSyncManager] Not authenticated, skipping fetch"));
}

TEST_F(StreakSyncTest, ACompletionWritesNothingUntilTheCloudRowHasBeenRead)
{
    ovra::ManualClock clock(at(kBerlin, "2026-06-10T12:00:00"), kBerlin);
    SignedInUser user(server, QStringLiteral("unread@example.com"), clock);
    storeCloud(user, 12, 20, "2026-06-09");
    // A row the app cannot read: every fetch fails.
    server.server().database().exec("UPDATE user_streaks SET last_completion_date = 'soon'");

    // Written blind, the completion would lower the longest streak the cloud holds.
    StreakSyncManager streaks(*user.manager, ledger, clock, settings);
    await(streaks.recordCompletion(1, clock.now(), streaks.streakStartDate(1)));
    QJsonObject row = cloudRow(user);
    EXPECT_EQ(row.value("current_streak").toInt(), 12);
    EXPECT_EQ(row.value("longest_streak").toInt(), 20);
    EXPECT_TRUE(streaks.lastSyncError().has_value());

    // Once a fetch succeeds, the completion is written.
    server.server().database().exec("UPDATE user_streaks SET last_completion_date = '2026-06-09'");
    await(streaks.recordCompletion(1, clock.now(), streaks.streakStartDate(1)));
    row = cloudRow(user);
    EXPECT_EQ(row.value("current_streak").toInt(), 13);
    EXPECT_EQ(row.value("longest_streak").toInt(), 20);
}

// Two machines of one user. The laptop read the row (12 days, longest 20, last done 8 June), then
// made a done on 10 June while the back end answered 503, so its upload was kept; meanwhile the
// desktop's done reached the back end. The laptop's kept upload, sent at its next header build (on
// 11 June), takes none of the desktop's back, and continues a streak the desktop kept running.
TEST_F(StreakSyncTest, AnUploadSentLateNeverTakesTheCloudRowBack)
{
    struct Case
    {
        const char* name;
        /// The streak of the laptop's done.
        int laptopLocal;
        const char* desktopNow;
        int desktopLocal;
        /// The row once the kept upload was sent.
        const char* row;
    };
    const Case cases[] = {
        {"a later done of 25 days stays", 1, "2026-06-11T09:00:00", 25,
         "25/25/2026-06-11/2026-05-18"},
        {"a done of the day before is continued", 1, "2026-06-09T09:00:00", 1,
         "14/20/2026-06-10/2026-05-28"},
        {"a later streak begun after a missed day stays; the longer one sent late is the longest",
         25, "2026-06-12T09:00:00", 1, "1/25/2026-06-12/2026-06-12"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString email = QStringLiteral("two-machines-%1@example.com").arg(++n);
        ovra::test::HoldingRelay relay(server.baseUrl().port());
        SignedInUser laptop(server, email, ovra::Clock::system(), SignedInUser::Start::SignUp,
                            relay.url());
        storeCloud(laptop, 12, 20, "2026-06-08");
        ovra::ManualClock laptopClock(at(kBerlin, "2026-06-10T12:00:00"), kBerlin);
        ovra::UserDefaults laptopSettings(QStringLiteral(":memory:"));
        StreakSyncManager laptopStreaks(*laptop.manager, ledger, laptopClock, laptopSettings);
        await(laptopStreaks.fetchStreak());
        ASSERT_TRUE(laptopStreaks.cloudStreak().has_value());
        relay.answerInstead({"/rest/v1/user_streaks"}, 503, R"({"message":"unavailable"})");
        await(laptopStreaks.recordCompletion(c.laptopLocal, laptopClock.now(),
                                             laptopStreaks.streakStartDate(c.laptopLocal)));
        ASSERT_TRUE(laptopSettings.contains(StreakSyncManager::kKeptUploadKey));
        relay.stopAnswering();

        SignedInUser desktop(server, email, ovra::Clock::system(), SignedInUser::Start::SignIn);
        ovra::ManualClock desktopClock(at(kBerlin, c.desktopNow), kBerlin);
        StreakSyncManager desktopStreaks(*desktop.manager, ledger, desktopClock, settings);
        await(desktopStreaks.recordCompletion(c.desktopLocal, desktopClock.now(),
                                              desktopStreaks.streakStartDate(c.desktopLocal)));
        ASSERT_TRUE(desktopStreaks.lastSyncError() == std::nullopt);

        laptopClock.setNow(at(kBerlin, "2026-06-11T10:00:00"));
        laptopStreaks.reconcile(c.laptopLocal, std::nullopt);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !laptopSettings.contains(StreakSyncManager::kKeptUploadKey); }, 10000))
            << "the kept upload was never settled";
        EXPECT_EQ(rowText(desktop), c.row);
    }
}

// The back end could not be reached at the year's last done, late on 31 December, and its upload
// was kept; or the upload of a done just before midnight ran after it. The header built after
// midnight, before any done of 1 January, records none for that day: after a day without one the
// streak has ended, and the next done starts it again. The longest streak reached stays, also when
// the back end answers only once that next done has replaced the kept upload.
TEST_F(StreakSyncTest, AnOutageOverMidnightThenAMissedDayEndTheStreak)
{
    enum class InReach
    {
        always,
        afterMidnight,
        afterTheNextDone
    };
    struct Case
    {
        const char* name;
        /// The row's longest streak before.
        int longest;
        /// The year's last done, and when its upload runs (the event loop busy meanwhile).
        const char* done;
        const char* sent;
        InReach inReach;
        /// Whether the row's earlier days are this machine's, or another's alone.
        bool ownDays = true;
    };
    const Case cases[] = {
        {"the back end answers again after midnight", 13, "2026-12-31T23:30:00",
         "2026-12-31T23:30:00", InReach::afterMidnight},
        {"the back end answers again after the next done", 12, "2026-12-31T23:30:00",
         "2026-12-31T23:30:00", InReach::afterTheNextDone},
        {"the same, the earlier days another machine's", 12, "2026-12-31T23:30:00",
         "2026-12-31T23:30:00", InReach::afterTheNextDone, false},
        {"the upload of a done just before midnight runs after it", 12, "2026-12-31T23:59:59.995",
         "2027-01-01T00:00:00.005", InReach::always},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ovra::test::HoldingRelay relay(server.baseUrl().port());
        SignedInUser user(server, QStringLiteral("year-end-%1@example.com").arg(++n),
                          ovra::Clock::system(), SignedInUser::Start::SignUp, relay.url());
        Machine machine(user, "2026-12-31T09:00:00");
        if (c.ownDays)
            machine.doneEachDay(QDate(2026, 12, 19), QDate(2026, 12, 30));
        storeCloud(user, 12, c.longest, "2026-12-30");
        await(machine.streaks.fetchStreak());
        const auto outOfReach = [&] {
            relay.answerInstead({"/rest/v1/user_streaks"}, 503, R"({"message":"unavailable"})");
        };
        // Back in reach once whatever went out meanwhile has ended.
        const auto backInReach = [&] {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !machine.streaks.isSyncing(); }, 10000));
            relay.stopAnswering();
        };
        const auto settled = [&] {
            return QTest::qWaitFor(
                [&] { return !machine.keepsAnUpload() && !machine.streaks.isSyncing(); }, 10000);
        };
        if (c.inReach != InReach::always)
            outOfReach();
        machine.done(c.done, c.sent);
        ASSERT_EQ(machine.keepsAnUpload(), c.inReach != InReach::always);
        if (c.inReach == InReach::afterMidnight)
            backInReach();

        EXPECT_EQ(machine.header("2027-01-01T00:30:00"), 13);
        if (c.inReach != InReach::afterTheNextDone) {
            ASSERT_TRUE(settled()) << "the kept upload was never sent";
            EXPECT_EQ(rowText(user), "13/13/2026-12-31/2026-12-19");
        }

        // Nothing was done on 1 January.
        EXPECT_EQ(machine.header("2027-01-02T09:00:00"), 0);
        machine.done("2027-01-02T10:00:00");
        if (c.inReach == InReach::afterTheNextDone) {
            ASSERT_TRUE(machine.keepsAnUpload());
            backInReach();
            machine.header("2027-01-02T10:01:00");
            ASSERT_TRUE(settled()) << "the kept upload was never sent";
        }
        EXPECT_EQ(rowText(user), "1/13/2027-01-02/2027-01-02");
        EXPECT_EQ(machine.header("2027-01-02T10:05:00"), 1);
    }
}

// No done yet on 31 December, and the header is built as midnight passes: the clock read once,
// the day it began on is the one counted, and no done is written for it.
TEST_F(StreakSyncTest, AHeaderBuiltAsMidnightPassesWritesNoDayWithoutADone)
{
    SignedInUser user(server, QStringLiteral("midnight-header@example.com"));
    Machine machine(user, "2026-12-31T09:00:00");
    machine.doneEachDay(QDate(2026, 12, 19), QDate(2026, 12, 30));
    storeCloud(user, 12, 13, "2026-12-30");
    await(machine.streaks.fetchStreak());

    machine.clock.setNow(at(kBerlin, "2026-12-31T23:59:59.998"));
    machine.clock.setStep(std::chrono::milliseconds(1));
    EXPECT_EQ(machine.todayStreak.currentStreak(), 12);
    machine.clock.setStep(std::chrono::milliseconds(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !machine.streaks.isSyncing(); }, 10000));
    EXPECT_EQ(rowText(user), "12/13/2026-12-30/");
    EXPECT_EQ(machine.header("2027-01-01T09:00:00"), 0);
}

// The laptop's dones of 8 and 9 June made the row 2 days; then the desktop, whose own streak ran
// longer, made it 9 days ending 9 June. The laptop's done of 10 June was kept while the back end
// was out of reach. When it answers again the kept upload's read of the row is slow, and a header
// built meanwhile joins the laptop's 3 days with the 2 it last read: written first, that shorter
// streak would hold 10 June, and the kept upload, joined with it, would find nothing to add. The
// header leaves the write to the kept upload, which continues the desktop's streak.
TEST_F(StreakSyncTest, AHeaderBuiltWhileAnUploadIsKeptLeavesTheWriteToIt)
{
    ovra::test::HoldingRelay relay(server.baseUrl().port());
    SignedInUser user(server, QStringLiteral("kept-header@example.com"), ovra::Clock::system(),
                      SignedInUser::Start::SignUp, relay.url());
    Machine laptop(user, "2026-06-10T08:00:00");
    laptop.doneEachDay(QDate(2026, 6, 8), QDate(2026, 6, 9));
    storeCloud(user, 2, 2, "2026-06-09");
    await(laptop.streaks.fetchStreak());
    storeCloud(user, 9, 9, "2026-06-09");
    relay.answerInstead({"/rest/v1/user_streaks"}, 503, R"({"message":"unavailable"})");
    laptop.done("2026-06-10T09:00:00");
    ASSERT_TRUE(laptop.keepsAnUpload());

    relay.stopAnswering();
    relay.holdRequest("GET /rest/v1/user_streaks");
    Q_EMIT user.manager->backEndUnreachableChanged();
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.isHolding(); }, 10000));
    // Another read meanwhile fails: nothing else is on its way.
    relay.answerInstead({"GET /rest/v1/user_streaks"}, 503, R"({"message":"unavailable"})");
    await(laptop.streaks.fetchStreak());
    ASSERT_FALSE(laptop.streaks.isSyncing());

    laptop.header("2026-06-10T09:05:00");
    // A write the header began has landed by then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !laptop.streaks.isSyncing(); }, 10000));
    relay.stopAnswering();
    EXPECT_EQ(rowText(user), "9/9/2026-06-09/");
    relay.release();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !laptop.keepsAnUpload() && !laptop.streaks.isSyncing(); }, 10000))
        << "the kept upload was never sent";
    EXPECT_EQ(rowText(user), "10/10/2026-06-10/2026-06-01");
    EXPECT_EQ(laptop.header("2026-06-10T09:10:00"), 10);
}

// The user's two machines take turns, one done a day each: every day continues the streak,
// whichever machine it was made on, though neither machine's own ledger counts more than 1. After
// each done both machines read the row (as at their next start) and build their Today header,
// unless told. In zones a day apart (UTC+14, UTC-11) one machine marks a day done that the other
// has not reached yet; the row loses none of the days for good, whichever of two dones close in
// time comes first.
TEST_F(StreakSyncTest, TwoMachinesTakingTurnsCountEveryDay)
{
    const QTimeZone kiritimati("Pacific/Kiritimati");
    const QTimeZone pagoPago("Pacific/Pago_Pago");
    struct Turn
    {
        /// 0 or 1: the machine that marks an item done, at `local` on its own clock.
        int machine;
        const char* local;
        /// The row's streak and last done once the machines have read it and built their header;
        /// their headers show that streak.
        int streak;
        const char* last;
    };
    struct Case
    {
        const char* name;
        QTimeZone zones[2];
        /// Both machines read the row and build their header after each done; else the row is
        /// what the dones' uploads alone make of it.
        bool headers;
        std::vector<Turn> turns;
    };
    const Case cases[] = {
        {"one zone",
         {kBerlin, kBerlin},
         true,
         {{0, "2026-06-10T09:00:00", 1, "2026-06-10"},
          {1, "2026-06-11T21:00:00", 2, "2026-06-11"},
          {0, "2026-06-12T07:00:00", 3, "2026-06-12"},
          {1, "2026-06-13T23:00:00", 4, "2026-06-13"}}},
        // 12 June 12:00 in UTC+14 is 11 June 22:00 UTC, an hour before 11 June 12:00 in UTC-11.
        {"a day apart, the later day's done first",
         {kiritimati, pagoPago},
         true,
         {{0, "2026-06-10T12:00:00", 1, "2026-06-10"},
          {0, "2026-06-12T12:00:00", 1, "2026-06-12"},
          {1, "2026-06-11T12:00:00", 3, "2026-06-12"},
          {1, "2026-06-13T12:00:00", 4, "2026-06-13"}}},
        // The first machine's next done joins again the day it alone knows.
        {"a day apart, the later day's done first, no header built meanwhile",
         {kiritimati, pagoPago},
         false,
         {{0, "2026-06-10T12:00:00", 1, "2026-06-10"},
          {0, "2026-06-12T12:00:00", 1, "2026-06-12"},
          {1, "2026-06-11T12:00:00", 2, "2026-06-12"},
          {1, "2026-06-13T12:00:00", 3, "2026-06-13"},
          {0, "2026-06-14T23:30:00", 5, "2026-06-14"}}},
        {"a day apart, the earlier day's done first",
         {kiritimati, pagoPago},
         true,
         {{0, "2026-06-10T12:00:00", 1, "2026-06-10"},
          {1, "2026-06-11T10:00:00", 2, "2026-06-11"},
          {0, "2026-06-12T12:00:00", 3, "2026-06-12"},
          {1, "2026-06-13T12:00:00", 4, "2026-06-13"}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString email = QStringLiteral("turns-%1@example.com").arg(++n);
        SignedInUser firstUser(server, email);
        SignedInUser secondUser(server, email, ovra::Clock::system(), SignedInUser::Start::SignIn);
        Machine first(firstUser, "2026-06-10T08:00:00", c.zones[0]);
        Machine second(secondUser, "2026-06-10T08:00:00", c.zones[1]);
        Machine* const machines[] = {&first, &second};
        for (const Turn& turn : c.turns) {
            SCOPED_TRACE(turn.local);
            Machine& doer = *machines[turn.machine];
            doer.done(turn.local);
            EXPECT_EQ(doer.counter.calculateStreak(), 1);
            for (Machine* machine : machines) {
                if (!c.headers)
                    break;
                await(machine->streaks.fetchStreak());
                EXPECT_EQ(machine->header(doer.clock.now()), turn.streak);
                // A write the header began lands before the other machine reads the row.
                ASSERT_TRUE(QTest::qWaitFor([&] { return !machine->streaks.isSyncing(); }, 10000));
            }
            const QDate last = QDate::fromString(QString::fromLatin1(turn.last), Qt::ISODate);
            EXPECT_EQ(rowText(firstUser),
                      QStringLiteral("%1/%1/%2/%3")
                          .arg(turn.streak)
                          .arg(QString::fromLatin1(turn.last),
                               last.addDays(1 - turn.streak).toString(Qt::ISODate))
                          .toStdString());
        }
        // At their next start both read the row, and show its streak on the day of its last done
        // and the next, until that one ends.
        const Turn& end = c.turns.back();
        const QDate last = QDate::fromString(QString::fromLatin1(end.last), Qt::ISODate);
        for (Machine* machine : machines) {
            await(machine->streaks.fetchStreak());
            EXPECT_EQ(machine->header(machine->clock.at(last, QTime(23, 30))), end.streak);
            EXPECT_EQ(machine->header(machine->clock.at(last.addDays(1), QTime(23, 30))),
                      end.streak);
            EXPECT_EQ(machine->header(machine->clock.at(last.addDays(2), QTime(0, 30))), 0);
        }
    }
}

// A header reads the row again once its last read is of an earlier day or five minutes old (or
// of a later time, the clock having been set back); a read that failed counts from when it was
// tried, so a machine whose sign-in read found no back end reads once it may answer.
TEST_F(StreakSyncTest, AHeaderReadsTheRowAgainOnALaterDayOrFiveMinutesOn)
{
    struct Case
    {
        const char* name;
        const char* readAt;
        const char* headerAt;
        bool reads;
        bool readFails = false;
    };
    const Case cases[] = {
        {"just under five minutes on", "2026-06-10T12:00:00", "2026-06-10T12:04:59", false},
        {"five minutes on", "2026-06-10T12:00:00", "2026-06-10T12:05:00", true},
        {"past midnight", "2026-06-10T23:58:00", "2026-06-11T00:01:00", true},
        {"a clock set back", "2026-06-10T12:00:00", "2026-06-10T11:00:00", true},
        {"a failed read, just under five minutes on", "2026-06-10T12:00:00", "2026-06-10T12:04:59",
         false, true},
        {"a failed read, five minutes on", "2026-06-10T12:00:00", "2026-06-10T12:05:00", true,
         true},
    };
    ovra::test::HoldingRelay relay(server.baseUrl().port());
    SignedInUser user(server, QStringLiteral("reread@example.com"), ovra::Clock::system(),
                      SignedInUser::Start::SignUp, relay.url());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A machine just started: its sign-in read is the only one yet.
        Machine machine(user, c.readAt);
        if (c.readFails)
            relay.answerInstead({"GET /rest/v1/user_streaks"}, 503, R"({"message":"unavailable"})");
        await(machine.streaks.fetchStreak());
        relay.stopAnswering();
        ASSERT_EQ(machine.streaks.hasFetchedInitialStreak(), !c.readFails);
        machine.header(c.headerAt);
        EXPECT_EQ(machine.streaks.isSyncing(), c.reads);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !machine.streaks.isSyncing(); }, 10000));
        EXPECT_EQ(machine.streaks.hasFetchedInitialStreak(), !c.readFails || c.reads);
    }
}

// Two reads on their way at once (a header's and a done's) may be answered out of turn: the row
// an earlier read brings late never replaces the one a later read brought.
TEST_F(StreakSyncTest, ARowReadLateNeverReplacesTheOneAReadBegunAfterItBrought)
{
    ovra::test::HoldingRelay relay(server.baseUrl().port());
    SignedInUser user(server, QStringLiteral("late-read@example.com"), ovra::Clock::system(),
                      SignedInUser::Start::SignUp, relay.url());
    Machine machine(user, "2026-06-10T12:00:00");
    storeCloud(user, 1, 1, "2026-06-09");
    relay.hold("GET /rest/v1/user_streaks");
    auto early = machine.streaks.fetchStreak();
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.isHolding(); }, 10000));
    storeCloud(user, 2, 2, "2026-06-10");
    await(machine.streaks.fetchStreak());
    ASSERT_EQ(machine.streaks.cloudStreak()->currentStreak, 2);
    QSignalSpy changed(&machine.streaks, &StreakSyncManager::cloudRowChanged);
    relay.release();
    await(std::move(early));
    EXPECT_EQ(machine.streaks.cloudStreak()->currentStreak, 2);
    EXPECT_TRUE(changed.isEmpty());
}

// Machines left running, as they are for reminders to fire, and taking the days in turns: each
// header built in the morning reads the row again (its last read was an earlier day, or long
// ago), and once that read lands the header is counted again, as the Today screen does, and
// shows the row's streak.
TEST_F(StreakSyncTest, RunningMachinesFollowTheRowTheOtherMachineWrote)
{
    struct Step
    {
        /// 0 or 1: the machine that acts, at `local` on its own clock.
        int machine;
        const char* local;
        /// A done, else the header is built; it then shows `shown` once its read has landed.
        bool done;
        int shown;
    };
    const Step steps[] = {
        {0, "2026-06-10T09:00:00", true, 0},  {1, "2026-06-10T18:00:00", false, 1},
        {1, "2026-06-11T08:00:00", false, 1}, {1, "2026-06-11T09:00:00", true, 0},
        {0, "2026-06-12T08:00:00", false, 2}, {0, "2026-06-12T09:00:00", true, 0},
        {1, "2026-06-13T08:00:00", false, 3}, {1, "2026-06-13T09:00:00", true, 0},
        {0, "2026-06-13T20:00:00", false, 4},
    };
    const std::pair<QTimeZone, QTimeZone> zonePairs[] = {{kBerlin, kBerlin},
                                                         {kBerlin, kLosAngeles}};
    int n = 0;
    for (const auto& [firstZone, secondZone] : zonePairs) {
        SCOPED_TRACE(firstZone.id().toStdString() + " / " + secondZone.id().toStdString());
        const QString email = QStringLiteral("running-%1@example.com").arg(++n);
        SignedInUser firstUser(server, email);
        SignedInUser secondUser(server, email, ovra::Clock::system(), SignedInUser::Start::SignIn);
        Machine first(firstUser, "2026-06-10T08:00:00", firstZone);
        Machine second(secondUser, "2026-06-10T08:00:00", secondZone);
        Machine* const machines[] = {&first, &second};
        int shown[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            Machine& machine = *machines[i];
            // Both started at 08:00 on 10 June and read the row then.
            await(machine.streaks.fetchStreak());
            // What the Today screen does when a read brings another row.
            QObject::connect(&machine.streaks, &StreakSyncManager::cloudRowChanged,
                             &machine.streaks, [&machine, &count = shown[i]] {
                                 QTimer::singleShot(0, &machine.streaks, [&machine, &count] {
                                     count = machine.todayStreak.currentStreak();
                                 });
                             });
        }
        for (const Step& step : steps) {
            SCOPED_TRACE(step.local);
            Machine& machine = *machines[step.machine];
            int& count = shown[step.machine];
            if (step.done) {
                machine.done(step.local);
                continue;
            }
            count = machine.header(step.local);
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return count == step.shown && !machine.streaks.isSyncing(); }, 5000))
                << "the header shows " << count;
        }
        EXPECT_EQ(rowText(firstUser), "4/4/2026-06-13/2026-06-10");
    }
}

} // namespace

// A done whose upload the back end did not take (it could not be reached, or refused the write
// of a row it had just let the app read) stays to do for that user, and is sent once the back end
// answers again: at the next build of the Today header, at the next start (the fetch a sign-in or
// a restored session runs), or when the session's refresh passes again. Another user signed in
// meanwhile sends nothing of it.
TEST_F(StreakSyncTest, AnUploadTheBackEndDidNotTakeIsSentOnceItAnswersAgain)
{
    using Machine = std::unique_ptr<StreakSyncManager>;
    struct World
    {
        Machine& streaks;
        std::function<Machine()> restart;
        SignedInUser& user;
        ovra::test::HoldingRelay& relay;
    };
    struct Case
    {
        const char* name;
        /// The row is read before the outage, which refuses its write alone.
        bool rowRead;
        std::function<void(World&)> answersAgain;
    };
    const auto headerBuild = [](World& w) { w.streaks->reconcile(1, {}); };
    const Case cases[] = {
        {"the next header build", false, headerBuild},
        {"the next start", false,
         [](World& w) {
             w.streaks = w.restart();
             await(w.streaks->fetchStreak());
         }},
        {"back in reach", false,
         [](World& w) {
             ovra::SupabaseAuth& auth = w.user.client().auth();
             // Out of reach for the streak's table too: a send as it goes out fails.
             w.relay.answerInstead({"grant_type=refresh_token", "/rest/v1/user_streaks"}, 503,
                                   R"({"message":"down"})");
             for (int i = 0; i < 5 && !w.user.manager->backEndUnreachable(); ++i)
                 ASSERT_TRUE(ovra::test::failureOf<ovra::SupabaseError>(auth.refreshSession()));
             ASSERT_TRUE(w.user.manager->backEndUnreachable());
             // Out of reach until whatever went out meanwhile has ended.
             ASSERT_TRUE(QTest::qWaitFor([&] { return !w.streaks->isSyncing(); }, 10000));
             w.relay.stopAnswering();
             await(auth.refreshSession());
             ASSERT_FALSE(w.user.manager->backEndUnreachable());
         }},
        {"the row read, its write refused; the next header build", true, headerBuild},
    };
    ovra::ManualClock clock(at(kBerlin, "2026-06-10T12:00:00"), kBerlin);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ovra::UserDefaults userSettings(QStringLiteral(":memory:"));
        ovra::test::HoldingRelay relay(server.baseUrl().port());
        SignedInUser user(server, QStringLiteral("kept-%1@example.com").arg(++n), clock,
                          SignedInUser::Start::SignUp, relay.url());
        const auto machine = [&] {
            return std::make_unique<StreakSyncManager>(*user.manager, ledger, clock, userSettings);
        };
        Machine streaks = machine();
        if (c.rowRead) {
            await(streaks->fetchStreak());
            ASSERT_TRUE(streaks->hasFetchedInitialStreak());
        }
        relay.answerInstead(
            {c.rowRead ? QByteArray("POST /rest/v1/user_streaks") : "/rest/v1/user_streaks"}, 503,
            R"({"message":"unavailable"})");
        await(streaks->recordCompletion(1, clock.now(), streaks->streakStartDate(1)));
        ASSERT_GT(relay.answeredInstead(), 0);
        ASSERT_EQ(rowsOf(user.id()), 0);
        relay.stopAnswering();

        {
            SignedInUser other(server, QStringLiteral("other-%1@example.com").arg(n), clock);
            StreakSyncManager others(*other.manager, ledger, clock, userSettings);
            await(others.fetchStreak());
            // A send would have begun its write by now.
            EXPECT_FALSE(others.isSyncing());
            EXPECT_EQ(others.reconcile(0, std::nullopt), 0);
            EXPECT_FALSE(others.isSyncing());
            EXPECT_EQ(rowsOf(other.id()), 0);
        }

        ASSERT_TRUE(userSettings.contains(StreakSyncManager::kKeptUploadKey));
        World world{streaks, machine, user, relay};
        c.answersAgain(world);
        // Forgotten once the back end took it.
        if (!QTest::qWaitFor(
                [&] { return !userSettings.contains(StreakSyncManager::kKeptUploadKey); }, 10000)) {
            ADD_FAILURE() << "never sent";
            continue;
        }
        ASSERT_EQ(rowsOf(user.id()), 1);
        const QJsonObject row = cloudRow(user);
        EXPECT_EQ(row.value("current_streak").toInt(), 1);
        EXPECT_EQ(row.value("last_completion_date").toString(), "2026-06-10");
    }
}

// Settings that cannot be written keep nothing to do, yet the done reaches the back end; so does
// a newer done made while the last one's upload is on its way.
TEST_F(StreakSyncTest, ADoneWhoseUploadCannotBeKeptIsSentAllTheSame)
{
    ovra::ManualClock clock(at(kBerlin, "2026-06-10T12:00:00"), kBerlin);
    ovra::test::HoldingRelay relay(server.baseUrl().port());
    SignedInUser user(server, QStringLiteral("unkept@example.com"), ovra::Clock::system(),
                      SignedInUser::Start::SignUp, relay.url());
    QTemporaryDir dir;
    const auto full = unwritableSettings(dir);
    StreakSyncManager streaks(*user.manager, ledger, clock, *full);
    // Nothing is left to send once the back end took it: a header build would start the send of
    // an upload still kept, in memory or not, at once.
    const auto keepsNothing = [&](int local) {
        streaks.reconcile(local, clock.now());
        return !streaks.isSyncing();
    };
    await(streaks.recordCompletion(1, clock.now(), streaks.streakStartDate(1)));
    EXPECT_EQ(cloudRow(user).value("current_streak").toInt(), 1);
    EXPECT_TRUE(keepsNothing(1));

    clock.setNow(at(kBerlin, "2026-06-11T23:59:00"));
    relay.hold("POST /rest/v1/user_streaks");
    auto onItsWay = streaks.recordCompletion(2, clock.now(), streaks.streakStartDate(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.isHolding(); }, 10000));
    clock.setNow(at(kBerlin, "2026-06-12T00:01:00"));
    await(streaks.recordCompletion(3, clock.now(), streaks.streakStartDate(3)));
    relay.release();
    await(std::move(onItsWay));
    const QJsonObject row = cloudRow(user);
    EXPECT_EQ(row.value("current_streak").toInt(), 3) << "the newer done was dropped";
    EXPECT_EQ(row.value("last_completion_date").toString().toStdString(), "2026-06-12");
    EXPECT_TRUE(keepsNothing(3));
}

// User A's upload, kept in memory alone (A's settings could not be written), is still A's to send
// after user B made a done in the same run.
TEST_F(StreakSyncTest, AnUploadKeptInMemoryOutlivesAnotherUsersDone)
{
    ovra::ManualClock clock(at(kBerlin, "2026-06-10T12:00:00"), kBerlin);
    ovra::test::HoldingRelay relay(server.baseUrl().port());
    server.signUp(QStringLiteral("b-memory@example.com"), QStringLiteral("correct horse"));
    SignedInUser machine(server, QStringLiteral("a-memory@example.com"), ovra::Clock::system(),
                         SignedInUser::Start::SignUp, relay.url());
    const QString ann = machine.id();
    QTemporaryDir dir;
    const auto full = unwritableSettings(dir);
    StreakSyncManager streaks(*machine.manager, ledger, clock, *full);
    machine.manager->setStreakSync(&streaks);

    relay.answerInstead({"/rest/v1/user_streaks"}, 503, R"({"message":"unavailable"})");
    await(streaks.recordCompletion(2, clock.now(), streaks.streakStartDate(2)));
    relay.stopAnswering();
    ASSERT_EQ(rowsOf(ann), 0);
    machine.signOut();

    signInOn(machine, QStringLiteral("b-memory@example.com"));
    await(streaks.recordCompletion(1, clock.now(), streaks.streakStartDate(1)));
    ASSERT_EQ(rowsOf(machine.id()), 1);
    machine.signOut();

    // A's sign-in fetches A's row, and sends what A kept.
    signInOn(machine, QStringLiteral("a-memory@example.com"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowsOf(ann) == 1; }, 10000)) << "A's done was lost";
    EXPECT_EQ(cloudRow(machine).value("current_streak").toInt(), 2);
}

// User A's send is still on its way when A signs out and B signs in: what B kept to send goes at
// B's sign-in, not at some later trigger.
TEST_F(StreakSyncTest, TheLastSessionsSendOnItsWayHoldsBackNothingOfTheNext)
{
    ovra::ManualClock clock(at(kBerlin, "2026-06-10T12:00:00"), kBerlin);
    ovra::test::HoldingRelay relay(server.baseUrl().port());
    const QString bob = server.signUp(QStringLiteral("b-way@example.com"), "correct horse")
                            .value("user")
                            .toObject()
                            .value("id")
                            .toString()
                            .toUpper();
    SignedInUser machine(server, QStringLiteral("a-way@example.com"), ovra::Clock::system(),
                         SignedInUser::Start::SignUp, relay.url());
    StreakSyncManager streaks(*machine.manager, ledger, clock, settings);
    machine.manager->setStreakSync(&streaks);

    relay.hold("POST /rest/v1/user_streaks");
    auto annsDone = streaks.recordCompletion(2, clock.now(), streaks.streakStartDate(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.isHolding(); }, 10000));
    machine.signOut();
    // B's own settings hold an upload B kept in an earlier run, of a version whose uploads
    // carried no longest streak.
    settings.setData(StreakSyncManager::kKeptUploadKey,
                     QStringLiteral(R"({"user_id":"%1","current_streak":4,)"
                                    R"("last_completion_date":"2026-06-10",)"
                                    R"("streak_start_date":"2026-06-07"})")
                         .arg(bob)
                         .toUtf8());
    signInOn(machine, QStringLiteral("b-way@example.com"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowsOf(bob) == 1; }, 10000))
        << "B's upload waited behind A's send";
    relay.release();
    await(std::move(annsDone));
    ASSERT_EQ(rowsOf(bob), 1);
    EXPECT_EQ(rowText(machine), "4/4/2026-06-10/2026-06-07");
}

// Settings that cannot be read (a damaged file): the Today header shows the local streak, and the
// back end coming back in reach throws nothing either.
TEST_F(StreakSyncTest, SettingsThatCannotBeReadLeaveTheHeaderTheLocalStreak)
{
    ovra::ManualClock clock(at(kBerlin, "2026-06-10T12:00:00"), kBerlin);
    SignedInUser user(server, QStringLiteral("unreadable@example.com"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("defaults.sqlite"));
    ovra::UserDefaults damaged(file);
    ovra::SqliteDatabase(file).exec(QStringLiteral("DROP TABLE defaults"));
    StreakSyncManager streaks(*user.manager, ledger, clock, damaged);
    int shown = -1;
    EXPECT_NO_THROW(shown = streaks.reconcile(3, std::nullopt));
    EXPECT_EQ(shown, 3);
    EXPECT_NO_THROW(Q_EMIT user.manager->backEndUnreachableChanged());
    EXPECT_NO_THROW(await(streaks.fetchStreak()));
    // A done still reaches the back end.
    await(streaks.recordCompletion(3, clock.now(), streaks.streakStartDate(3)));
    EXPECT_EQ(cloudRow(user).value("current_streak").toInt(), 3);
}
