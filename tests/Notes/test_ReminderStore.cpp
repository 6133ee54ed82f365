// The reminder store over an in-memory settings store: filing and finding notes, the stored
// JSON, records that cannot be read, and the pruning of old done reminders.
#include "ReminderStore.h"

#include "Clock.h"
#include "LogCapture.h"
#include "Sqlite.h"
#include "UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace ovra;

namespace {

const QDateTime kNow = QDateTime::fromString("2026-12-15T10:00:00Z", Qt::ISODate);

class ReminderStoreTest : public ::testing::Test
{
protected:
    SignalNote note(const QString& id, std::optional<QString> signalId, int minutesAgo)
    {
        const QDateTime at = kNow.addSecs(-60 * minutesAgo);
        return {
            id,           signalId,     signalId ? std::optional(QString("Title")) : std::nullopt,
            std::nullopt, "text " + id, at,
            at,           std::nullopt};
    }

    Reminder reminder(const QString& id, ReminderStatus status, int daysAgo = 0)
    {
        const QDateTime at = kNow.addDays(-daysAgo);
        return {id, "gmail:a:1", "Title", SignalSource::gmail, "note", "Call Bob", at, status, at};
    }

    QJsonDocument stored(const QString& key) const
    {
        return QJsonDocument::fromJson(*defaults.data(key));
    }

    UserDefaults defaults{":memory:"};
    ManualClock clock{kNow};
};

} // namespace

TEST_F(ReminderStoreTest, NotesAreFiledByItemAndListedNewestFirst)
{
    test::LogCapture log;
    ReminderStore store(defaults, clock);
    store.addNote(note("A", "gmail:a:1", 30));
    store.addNote(note("B", std::nullopt, 10));
    store.addNote(note("C", "gmail:a:1", 20));
    EXPECT_TRUE(log.contains("[ReminderStore] Added note for: standalone"));

    EXPECT_EQ(store.notes("gmail:a:1").size(), 2);
    QStringList order;
    for (const SignalNote& n : store.allNotes())
        order.append(n.id);
    EXPECT_EQ(order, (QStringList{"B", "C", "A"}));

    const QJsonObject b =
        stored(ReminderStore::kNotesKey).object()["_standalone"].toArray()[0].toObject();
    EXPECT_EQ(QStringList(b.keys()), (QStringList{"createdAt", "id", "text", "updatedAt"}));

    ReminderStore reloaded(defaults, clock);
    EXPECT_TRUE(log.contains("[ReminderStore] Loaded 0 reminders, 2 signal notes"));
    EXPECT_EQ(reloaded.allNotes(), store.allNotes());

    reloaded.deleteNote("B");
    EXPECT_FALSE(stored(ReminderStore::kNotesKey).object().contains("_standalone"));
}

TEST_F(ReminderStoreTest, UpdateAndLinkChangeOnlyTheirFields)
{
    ReminderStore store(defaults, clock);
    store.addNote(note("A", "gmail:a:1", 5));
    clock.advance(120);
    store.linkReminder("A", "R1");
    EXPECT_EQ(store.note("A")->updatedAt, kNow.addSecs(-300));
    store.updateNote("A", "new text");
    EXPECT_EQ(store.note("A")->text, "new text");
    EXPECT_EQ(store.note("A")->updatedAt, clock.now());
    // A snooze's copy takes over the old reminder's notes in the same write.
    ASSERT_TRUE(store.addReminder(reminder("R1", ReminderStatus::pending)));
    ASSERT_TRUE(store.replaceReminder("R1", reminder("R2", ReminderStatus::pending)));
    EXPECT_EQ(store.note("A")->reminderId, "R2");
    EXPECT_EQ(store.reminder("R1")->status, ReminderStatus::dismissed);
    EXPECT_EQ(ReminderStore(defaults, clock).note("A")->reminderId, "R2");

    const QByteArray before = *defaults.data(ReminderStore::kRemindersKey);
    test::LogCapture log;
    store.markCompleted("unknown");
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(*defaults.data(ReminderStore::kRemindersKey), before);
}

TEST_F(ReminderStoreTest, NoteWithoutUpdatedAtReadsItsCreationTime)
{
    defaults.setData(ReminderStore::kNotesKey,
                     R"({"x":[{"id":"N","text":"t","createdAt":100,"signalId":null}]})");
    ReminderStore store(defaults, clock);
    ASSERT_TRUE(store.note("N"));
    EXPECT_EQ(store.note("N")->updatedAt, store.note("N")->createdAt);
}

// One record with an unknown status costs that record only; the bytes as they were stay under
// a key of their own, once, and the readable records are written back.
TEST_F(ReminderStoreTest, UnreadableRecordIsKeptAsideAndCostsOnlyItself)
{
    QJsonArray reminders{reminder("R1", ReminderStatus::pending).toJson()};
    QJsonObject bad = reminder("R2", ReminderStatus::pending).toJson();
    bad["status"] = "snoozed";
    reminders.append(bad);
    const QByteArray original = QJsonDocument(reminders).toJson();
    defaults.setData(ReminderStore::kRemindersKey, original);
    defaults.setData(ReminderStore::kNotesKey,
                     R"({"gmail:a:1":[{"id":"N","text":"t","createdAt":1},{"id":7}]})");

    ReminderStore store(defaults, clock);
    ASSERT_EQ(store.reminders().size(), 1);
    EXPECT_EQ(store.reminders().first().id, "R1");
    EXPECT_TRUE(store.note("N"));
    // The next launch finds the readable records only and keeps no second copy.
    ReminderStore relaunched(defaults, clock);
    EXPECT_EQ(relaunched.reminders().size(), 1);

    store.addReminder(reminder("R3", ReminderStatus::pending));
    EXPECT_EQ(stored(ReminderStore::kRemindersKey).array().size(), 2);
    const QStringList aside = defaults.keys(ReminderStore::kRemindersKey + ".damaged-");
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(*defaults.data(aside.first()), original);
    EXPECT_EQ(defaults.keys(ReminderStore::kNotesKey + ".damaged-").size(), 1);
}

TEST_F(ReminderStoreTest, OldDoneRemindersArePrunedAtLoad)
{
    {
        ReminderStore store(defaults, clock);
        store.addReminder(reminder("old-done", ReminderStatus::completed, 40));
        store.addReminder(reminder("old-dismissed", ReminderStatus::dismissed, 31));
        store.addReminder(reminder("old-pending", ReminderStatus::pending, 40));
        store.addReminder(reminder("recent-done", ReminderStatus::completed, 10));
    }
    ReminderStore store(defaults, clock);
    QStringList ids;
    for (const Reminder& r : store.reminders())
        ids.append(r.id);
    EXPECT_EQ(ids, (QStringList{"old-pending", "recent-done"}));
    EXPECT_EQ(stored(ReminderStore::kRemindersKey).array().size(), 2);
    EXPECT_EQ(store.pendingReminders().size(), 1);
}

// A change that cannot be written is not made: the call says so, and what the screens show is
// what the next launch reads.
TEST_F(ReminderStoreTest, AChangeThatCannotBeWrittenIsNotMade)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("defaults.sqlite");
    UserDefaults onDisk(file);
    ReminderStore store(onDisk, clock);
    const Reminder pending = reminder("R1", ReminderStatus::pending);
    SignalNote linked = note("N1", "gmail:a:1", 5);
    linked.reminderId = "R1";
    ASSERT_TRUE(store.addNote(linked, pending));
    SqliteDatabase(file).exec("CREATE TRIGGER refuse BEFORE INSERT ON defaults BEGIN SELECT "
                              "RAISE(ABORT, 'database or disk is full'); END");

    const Reminder copy = reminder("R2", ReminderStatus::pending);
    const std::pair<const char*, std::function<bool()>> changes[] = {
        {"addReminder", [&] { return store.addReminder(copy, QString("N1")); }},
        {"markCompleted", [&] { return store.markCompleted("R1"); }},
        {"markDismissed", [&] { return store.markDismissed("R1"); }},
        {"replaceReminder", [&] { return store.replaceReminder("R1", copy); }},
        {"addNote", [&] { return store.addNote(note("N2", std::nullopt, 1)); }},
        {"deleteNote", [&] { return store.deleteNote("N1"); }},
        {"updateNote", [&] { return store.updateNote("N1", "changed"); }},
        {"linkReminder", [&] { return store.linkReminder("N1", "R2"); }},
    };
    for (const auto& [name, change] : changes) {
        EXPECT_FALSE(change()) << name;
        EXPECT_EQ(store.reminders(), QList<Reminder>{pending}) << name;
        EXPECT_EQ(store.allNotes(), QList<SignalNote>{linked}) << name;
    }
    const ReminderStore relaunched(onDisk, clock);
    EXPECT_EQ(relaunched.reminders(), store.reminders());
    EXPECT_EQ(relaunched.allNotes(), store.allNotes());
}
