#include "AppleRemindersManager.h"
#include "AppleRemindersSource.h"
#include "Await.h"
#include "LocalAppleFixture.h"
#include "SignalSourceError.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

using namespace ovra;
using Status = EventStore::AuthorizationStatus;

namespace {

class AppleRemindersTest : public test::LocalAppleFixture
{
protected:
    QList<Signal> fetch()
    {
        return ovra::test::await(
            AppleRemindersSource::create(manager, defaults, clock)->fetchSignals());
    }

    QStringList ids(const QList<LocalReminder>& list) const
    {
        QStringList out;
        for (const LocalReminder& r : list)
            out << r.identifier;
        out.sort();
        return out;
    }

    AppleRemindersManager manager{store, defaults, clock, center};
};

TEST_F(AppleRemindersTest, DueRuleIncludesTheStartOfTomorrowAndNothingLater)
{
    // 23:59 today, yesterday, undated and exactly 00:00 tomorrow are due; 00:01 tomorrow and the
    // completed task are not.
    const QList<LocalReminder> due = ovra::test::await(manager.fetchDueReminders());
    EXPECT_EQ(ids(due), (QStringList{"call", "midnight", "rent", "someday", "untitled"}));
    EXPECT_TRUE(
        logLines.contains(QStringLiteral("[AppleRemindersManager] Found 6 total, 5 due/no-date")));
    EXPECT_TRUE(manager.reminders().isEmpty());
    EXPECT_FALSE(manager.lastSyncDate().isValid());

    ovra::test::await(manager.fetchReminders());
    EXPECT_EQ(manager.reminders().size(), 6);
    EXPECT_EQ(manager.lastSyncDate(), clock.now());
}

TEST_F(AppleRemindersTest, RemindersBecomeSignalsWithPriorityMarks)
{
    QHash<QString, Signal> byId;
    for (const Signal& s : fetch())
        byId.insert(s.sourceId, s);
    ASSERT_EQ(byId.size(), 5);

    const struct
    {
        const char* id;
        const char* title;
        const char* snippet;
    } rows[] = {
        {"rent", "!!! Pay rent", "Home \u2022 Landlord wants cash"},
        {"untitled", "!!! Untitled Reminder", "Home"},
        {"call", "!! Call mom", "Home"},
        {"someday", "! Read book", "Home"},
        {"midnight", "Midnight", "Home"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const Signal s = byId.value(QString::fromLatin1(row.id));
        EXPECT_EQ(s.title, QString::fromUtf8(row.title));
        EXPECT_EQ(s.snippet, QString::fromUtf8(row.snippet));
        EXPECT_EQ(s.id(), QStringLiteral("appleReminders:local:") + QString::fromLatin1(row.id));
        EXPECT_TRUE(s.participants.isEmpty());
    }

    const Signal rent = byId.value(QStringLiteral("rent"));
    EXPECT_TRUE(rent.requiresResponse);
    EXPECT_EQ(rent.timestamp, ny(2026, 3, 9, 12));
    EXPECT_EQ(rent.deadlineDate, ny(2026, 3, 9, 12));
    const Signal call = byId.value(QStringLiteral("call"));
    EXPECT_FALSE(call.requiresResponse);
    const Signal someday = byId.value(QStringLiteral("someday"));
    EXPECT_FALSE(someday.requiresResponse);
    EXPECT_EQ(someday.timestamp, clock.now());
    EXPECT_FALSE(someday.deadlineDate.has_value());
    EXPECT_EQ(someday.sourceThreadId, store.calendars().constFirst().identifier);
}

TEST_F(AppleRemindersTest, PriorityMarksFollowTheICalendarScale)
{
    const QStringList marks{"", "!!!", "!!!", "!!!", "!!!", "!!", "!", "!", "!", "!", ""};
    for (int priority = 0; priority <= 10; ++priority)
        EXPECT_EQ(AppleRemindersSource::priorityMark(priority), marks[priority]) << priority;
    EXPECT_EQ(AppleRemindersSource::priorityMark(-1), QString());
}

TEST_F(AppleRemindersTest, CompletionIsWrittenAndReadBack)
{
    ovra::test::await(manager.fetchReminders());
    ASSERT_EQ(manager.reminders().size(), 6);

    EXPECT_TRUE(ovra::test::await(manager.completeReminder(QStringLiteral("rent"))));
    const QString text = QString::fromUtf8(readFile(QStringLiteral("home/rent.ics")));
    EXPECT_TRUE(text.contains(QStringLiteral("STATUS:COMPLETED")));
    EXPECT_TRUE(text.contains(QStringLiteral("COMPLETED:20260310T220000Z")));
    EXPECT_TRUE(text.contains(QStringLiteral("PERCENT-COMPLETE:100")));
    EXPECT_EQ(manager.reminders().size(), 5);
    const auto back = store.reminder(QStringLiteral("rent"));
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->isCompleted);
    EXPECT_FALSE(
        ids(ovra::test::await(manager.fetchDueReminders())).contains(QStringLiteral("rent")));
    for (const QString& line : logLines)
        EXPECT_FALSE(line.contains(QStringLiteral("Pay rent"))) << line.toStdString();

    // Found through the store although it was never fetched into the manager.
    AppleRemindersManager fresh(store, defaults, clock, center);
    EXPECT_TRUE(ovra::test::await(fresh.completeReminder(QStringLiteral("later"))));
    EXPECT_FALSE(ovra::test::await(fresh.completeReminder(QStringLiteral("no-such-task"))));
    EXPECT_TRUE(logLines.contains(
        QStringLiteral("[AppleRemindersManager] Reminder not found: no-such-task")));
}

TEST_F(AppleRemindersTest, DisconnectWritesNothingAndHoldsAcrossRestart)
{
    const QByteArray before = readFile(QStringLiteral("home/rent.ics"));
    manager.disconnect();
    EXPECT_EQ(posted, QStringList{QStringLiteral("appleRemindersDidDisconnect")});

    EXPECT_FALSE(ovra::test::await(manager.completeReminder(QStringLiteral("rent"))));
    EXPECT_EQ(readFile(QStringLiteral("home/rent.ics")), before);
    EXPECT_TRUE(ovra::test::await(manager.fetchDueReminders()).isEmpty());
    auto source = AppleRemindersSource::create(manager, defaults, clock);
    EXPECT_EQ(test::failureOf<SignalSourceError>(source->fetchSignals()).value().kind(),
              SignalSourceError::Kind::notConnected);
    EXPECT_EQ(source->syncStatus(), SyncStatus::disabled());

    AppleRemindersManager restarted(store, defaults, clock, center);
    EXPECT_FALSE(restarted.isConnected());
    EXPECT_EQ(restarted.authorizationStatus(), Status::FullAccess);
    EXPECT_TRUE(ovra::test::await(restarted.requestAccess()));
    EXPECT_TRUE(restarted.isConnected());
    EXPECT_EQ(restarted.reminders().size(), 6);
    EXPECT_TRUE(posted.contains(QStringLiteral("appleRemindersDidConnect")));
}

// The session ends (its wipe disconnects) while a connect still waits, for the user's consent or
// for the reminders it reads: the connect lands nowhere, announces nothing, and leaves the source
// disconnected with nothing read.
TEST_F(AppleRemindersTest, AConnectCutShortByADisconnectIsNotAnnounced)
{
    // The user's answer to the consent dialog, given once asked.
    NotificationCenter dialog;
    store.setAccessPrompt([&dialog](EventStore::EntityType) -> QCoro::Task<bool> {
        co_await qCoro(&dialog, &NotificationCenter::posted);
        co_return true;
    });
    for (const auto& [waitingFor, status] : {std::pair{"the consent", Status::NotDetermined},
                                             std::pair{"the reminders", Status::FullAccess}}) {
        SCOPED_TRACE(waitingFor);
        grant(status);
        manager.disconnect();
        posted.clear();
        auto connecting = manager.requestAccess();
        manager.disconnect();
        dialog.post(QStringLiteral("allowed"));
        EXPECT_FALSE(ovra::test::await(std::move(connecting)));
        EXPECT_FALSE(posted.contains(QStringLiteral("appleRemindersDidConnect")));
        EXPECT_FALSE(manager.isConnected());
        EXPECT_TRUE(manager.reminders().isEmpty());
    }
}

TEST_F(AppleRemindersTest, ConsentPromptAnswersDecideTheConnection)
{
    grant(Status::NotDetermined);
    AppleRemindersManager undecided(store, defaults, clock, center);
    ASSERT_FALSE(undecided.isConnected());
    store.setAccessPrompt([](EventStore::EntityType) -> QCoro::Task<bool> { co_return false; });
    EXPECT_FALSE(ovra::test::await(undecided.requestAccess()));
    EXPECT_EQ(undecided.error(), AppleRemindersManager::kDeniedText);
    EXPECT_FALSE(posted.contains(QStringLiteral("appleRemindersDidConnect")));

    // Refused once, the answer stays; write-only access counts as refused too.
    EXPECT_FALSE(ovra::test::await(undecided.requestAccess()));
    grant(Status::WriteOnly);
    EXPECT_FALSE(ovra::test::await(undecided.requestAccess()));
    EXPECT_EQ(undecided.error(), AppleRemindersManager::kDeniedText);

    grant(Status::NotDetermined);
    store.setAccessPrompt([](EventStore::EntityType) -> QCoro::Task<bool> { co_return true; });
    EXPECT_TRUE(ovra::test::await(undecided.requestAccess()));
    EXPECT_TRUE(logLines.contains(QStringLiteral("[AppleRemindersManager] Access granted")));
    EXPECT_EQ(undecided.reminders().size(), 6);
}

} // namespace
