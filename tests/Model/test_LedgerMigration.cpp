#include "Clock.h"
#include "DecisionLedger.h"
#include "LedgerMigration.h"
#include "Log.h"
#include "PersistenceController.h"
#include "Sqlite.h"
#include "TestEnv.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace ovra;

namespace {

QByteArray fixture(const char* name)
{
    QFile f(QStringLiteral(OVRA_TEST_SOURCE_DIR "/Model/fixtures/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

DecisionKey key(SignalSource source, const char* account, const char* primaryId,
                std::optional<QString> threadId = std::nullopt)
{
    return {source, QString::fromLatin1(account), QString::fromLatin1(primaryId), threadId};
}

QDateTime utc(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
}

class LedgerMigrationTest : public test::TempEnv
{
protected:
    void SetUp() override
    {
        TempEnv::SetUp();
        log::setCaptureHook([this](const QString& line) { lines.append(line); });
        defaults = std::make_unique<UserDefaults>(path(QStringLiteral("defaults.sqlite")));
        backupFolder = path(QStringLiteral("Documents"));
        QDir().mkpath(backupFolder);
        restart();
    }
    void TearDown() override
    {
        log::setCaptureHook(nullptr);
        TempEnv::TearDown();
    }

    void restart()
    {
        migration.reset();
        ledger.reset();
        store.reset();
        store = std::make_unique<PersistenceController>(path(QStringLiteral("Ovra.sqlite")));
        ledger = std::make_unique<DecisionLedger>(*store, clock);
        ledger->loadCache();
        migration = std::make_unique<LedgerMigration>(*ledger, *defaults, clock, backupFolder);
    }

    void setLegacy(const char* doneLedgerFixture = "done_ledger_entries.json")
    {
        defaults->setData(QStringLiteral("done_ledger_entries"), fixture(doneLedgerFixture));
        defaults->setData(QStringLiteral("ovra.completed.items"), fixture("completed_items.json"));
    }

    QStringList backups() const
    {
        return QDir(backupFolder).entryList({QStringLiteral("OvraLedgerBackup_*.json")});
    }

    bool complete() const
    {
        return defaults->boolean(LedgerMigration::migrationKey).value_or(false);
    }

    // 09:30:05 in Berlin, 08:30:05 UTC.
    ManualClock clock{QDateTime(QDate(2025, 3, 14), QTime(9, 30, 5), QTimeZone("Europe/Berlin")),
                      QTimeZone("Europe/Berlin")};
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<PersistenceController> store;
    std::unique_ptr<DecisionLedger> ledger;
    std::unique_ptr<LedgerMigration> migration;
    QString backupFolder;
    QStringList lines;
};

struct Expected
{
    DecisionKey key;
    DecisionType type;
    QString title;
};

const QList<Expected>& expectedDecisions()
{
    static const QList<Expected> all{
        // From the done ledger.
        {key(SignalSource::gmail, "default", "thr-1"), DecisionType::done, "m-1"},
        {key(SignalSource::slack, "default", "unknown", QStringLiteral("S-42")),
         DecisionType::ignored, "S-42"},
        {key(SignalSource::calendar, "default", "primary:ev-9"), DecisionType::snoozed, "c-1"},
        {key(SignalSource::gmail, "default", "thr-2"), DecisionType::ignored, "m-3"},
        {key(SignalSource::message, "local", "chat-7"), DecisionType::done, "chat-7"},
        {key(SignalSource::calendar, "default", "primary:ev-x"), DecisionType::done, "ev-x"},
        // From today's completed items.
        {key(SignalSource::gmail, "default", "abc"), DecisionType::done, "Contract draft"},
        {key(SignalSource::calendar, "default", "primary:E1"), DecisionType::done, "Standup"},
        {key(SignalSource::slack, "default", "unknown", QStringLiteral("x-7")), DecisionType::done,
         "Deploy question"},
        {key(SignalSource::message, "local", "55"), DecisionType::done, "Dinner?"},
    };
    return all;
}

void expectImported(DecisionLedger& ledger)
{
    for (const Expected& e : expectedDecisions()) {
        const auto d = ledger.decision(e.key);
        ASSERT_TRUE(d) << qPrintable(e.key.stableString());
        EXPECT_EQ(d->type, e.type) << qPrintable(e.key.stableString());
        EXPECT_EQ(d->signalTitle, e.title) << qPrintable(e.key.stableString());
    }
    EXPECT_EQ(ledger.decisions(QDateTime::fromSecsSinceEpoch(0)).size(),
              expectedDecisions().size());
}

} // namespace

TEST_F(LedgerMigrationTest, ImportsBothStoresOnceAfterABackup)
{
    setLegacy();
    migration->runIfNeeded();
    EXPECT_TRUE(complete());
    EXPECT_TRUE(lines.contains(
        QStringLiteral("[LedgerMigration] Migration complete: 6 done entries, 4 completed items")));

    restart();
    expectImported(*ledger);
    const auto snoozed = ledger->decision(key(SignalSource::calendar, "default", "primary:ev-9"));
    EXPECT_EQ(snoozed->snoozeUntil, utc("2025-03-20T08:00:00Z"));
    const auto doneWithWake = ledger->decision(key(SignalSource::message, "local", "chat-7"));
    EXPECT_EQ(doneWithWake->snoozeUntil, utc("2025-03-15T09:00:00Z"));
    EXPECT_EQ(doneWithWake->timestamp, utc("2025-03-13T09:00:00.250Z"));
    const auto fromEntry = ledger->decision(key(SignalSource::gmail, "default", "thr-1"));
    EXPECT_EQ(fromEntry->participants, QStringList{"ann@example.com"});
    const auto fromItem = ledger->decision(key(SignalSource::gmail, "default", "abc"));
    EXPECT_EQ(fromItem->signalSnippet, QStringLiteral("Please sign"));
    EXPECT_EQ(fromItem->participants, QStringList{"bob@example.com"});

    // The second run does nothing at all.
    lines.clear();
    clock.advance(5);
    migration->runIfNeeded();
    EXPECT_EQ(lines, QStringList{"[LedgerMigration] Migration already complete"});
    EXPECT_EQ(backups().size(), 1);
}

TEST_F(LedgerMigrationTest, BackupHoldsEverythingThatWasRead)
{
    setLegacy();
    migration->runIfNeeded();
    ASSERT_EQ(backups(), QStringList{"OvraLedgerBackup_2025-03-14_093005.json"});
    QFile file(QDir(backupFolder).filePath(backups().first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject backup = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(backup.value(QStringLiteral("exportDate")).toString(),
              QStringLiteral("2025-03-14T08:30:05Z"));

    const QJsonArray entries =
        QJsonDocument::fromJson(
            backup.value(QStringLiteral("doneLedgerEntries")).toString().toUtf8())
            .array();
    ASSERT_EQ(entries.size(), 10); // every state and date, imported or not
    for (const QJsonValue& v : entries)
        EXPECT_EQ(v.toObject().size(), 10);
    const auto entry = std::find_if(entries.begin(), entries.end(), [](const QJsonValue& v) {
        return v.toObject().value(QStringLiteral("id")) == QStringLiteral("S-42");
    });
    ASSERT_NE(entry, entries.end());
    EXPECT_EQ(entry->toObject().value(QStringLiteral("timestamp")).toString(),
              QStringLiteral("2025-03-11T10:00:00Z"));
    EXPECT_TRUE(entry->toObject().value(QStringLiteral("snoozeUntil")).isNull());

    const QJsonArray items =
        QJsonDocument::fromJson(backup.value(QStringLiteral("completedItems")).toString().toUtf8())
            .array();
    ASSERT_EQ(items.size(), 7);
    EXPECT_EQ(items.at(1).toObject().value(QStringLiteral("completedAt")).toString(),
              QStringLiteral("2025-03-13T22:59:59Z"));
}

TEST_F(LedgerMigrationTest, NoLegacyDataStillCompletes)
{
    migration->runIfNeeded();
    for (const char* line : {"[LedgerMigration] No DoneLedger entries to migrate",
                             "[LedgerMigration] No ActivityLogger items to migrate",
                             "[LedgerMigration] Migration complete: 0 done entries, 0 completed "
                             "items"})
        EXPECT_TRUE(lines.contains(QLatin1String(line))) << line;
    EXPECT_TRUE(complete());
    ASSERT_EQ(backups().size(), 1);
    QFile file(QDir(backupFolder).filePath(backups().first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject backup = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(backup.value(QStringLiteral("doneLedgerEntries")).toString(), QStringLiteral("[]"));
    EXPECT_EQ(backup.value(QStringLiteral("completedItems")).toString(), QStringLiteral("[]"));
}

TEST_F(LedgerMigrationTest, OneUnknownStateFailsTheWholeDoneLedger)
{
    setLegacy("done_ledger_entries_bad_state.json");
    migration->runIfNeeded();
    EXPECT_TRUE(
        lines.contains(QStringLiteral("[LedgerMigration] No DoneLedger entries to migrate")));
    EXPECT_FALSE(ledger->decision(key(SignalSource::calendar, "default", "primary:ev-9")));
    // Without the done ledger, today's completed item of that thread is imported instead.
    EXPECT_EQ(ledger->decision(key(SignalSource::gmail, "default", "thr-1"))->signalTitle,
              QStringLiteral("Numbers"));
    EXPECT_TRUE(complete());
}

// A decision made in this version is never replaced by an older record of the same item.
TEST_F(LedgerMigrationTest, ExistingDecisionIsNotOverwritten)
{
    Decision mine;
    mine.id = QUuid::createUuid();
    mine.key = key(SignalSource::gmail, "default", "thr-2");
    mine.type = DecisionType::reminded;
    mine.timestamp = utc("2025-03-01T10:00:00Z");
    mine.reminderId = QStringLiteral("r-1");
    mine.signalTitle = QStringLiteral("Mine");
    ASSERT_TRUE(ledger->apply(mine));
    setLegacy();
    migration->runIfNeeded();

    restart();
    const auto kept = ledger->decision(mine.key);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->id, mine.id);
    EXPECT_EQ(kept->type, DecisionType::reminded);
}

// The flag is set only once every imported decision is in the store; a later run finishes the
// job without duplicating what made it.
TEST_F(LedgerMigrationTest, FailedWritesLeaveTheMigrationToRunAgain)
{
    setLegacy();
    store->database().exec(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON DecisionEntity WHEN NEW.keySource = 'calendar'"
        " BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    migration->runIfNeeded();
    EXPECT_FALSE(complete());

    store->database().exec(QStringLiteral("DROP TRIGGER refuse"));
    restart();
    EXPECT_FALSE(ledger->decision(key(SignalSource::calendar, "default", "primary:E1")));
    clock.advance(1);
    migration->runIfNeeded();
    EXPECT_TRUE(complete());
    EXPECT_EQ(backups().size(), 2);

    restart();
    expectImported(*ledger);
}

TEST_F(LedgerMigrationTest, FailedBackupImportsNothing)
{
    setLegacy();
    QDir(backupFolder).removeRecursively();
    QFile blocker(backupFolder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();

    migration->runIfNeeded();
    EXPECT_FALSE(lines.filter(QStringLiteral("[LedgerMigration] Migration failed: ")).isEmpty());
    EXPECT_TRUE(lines.contains(
        QStringLiteral("[LedgerMigration] Continuing without migration - data will be fresh")));
    EXPECT_FALSE(complete());
    EXPECT_TRUE(ledger->decisions(QDateTime::fromSecsSinceEpoch(0)).isEmpty());
}
