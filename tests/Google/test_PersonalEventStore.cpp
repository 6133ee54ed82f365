// The personal event store: one load of its JSON file, all or nothing.
#include "AccountManager.h"
#include "CalendarSyncEngine.h"
#include "GoogleFixture.h"
#include "LogCapture.h"
#include "PersonalEventStore.h"
#include "SyncSettingsStore.h"
#include "TestEnv.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ovra;
using namespace ovra::test;

namespace {

class PersonalEventStoreTest : public TempEnv
{
protected:
    QString file() const { return path(QStringLiteral("Ovra/personal_events.json")); }

    void write(const QByteArray& content)
    {
        QDir().mkpath(path(QStringLiteral("Ovra")));
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
};

// 2001-01-01T00:00:00Z plus the given seconds.
QDateTime referenceDate(double seconds)
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).addMSecs(qint64(seconds * 1000));
}

const char* kEvent = R"({"id": "0f8fad5b-d9cb-469f-a165-70867728950e", "title": "Dentist",
    "startDate": 786000000.5, "endDate": 786003600, "createdAt": 785000000,
    "updatedAt": 785000100, "syncStatus": "%1" %2})";

QByteArray events(const QString& status, const QString& extra = {})
{
    return (QStringLiteral("[") + QString::fromLatin1(kEvent).arg(status, extra) +
            QStringLiteral("]"))
        .toUtf8();
}

} // namespace

TEST_F(PersonalEventStoreTest, firstStartMakesTheFolderAndSaysNothing)
{
    LogCapture log;
    PersonalEventStore store(file());
    EXPECT_TRUE(QDir(path(QStringLiteral("Ovra"))).exists());
    EXPECT_TRUE(store.events().isEmpty());
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_TRUE(log.lines().filter(QStringLiteral("[PersonalEventStore]")).isEmpty());
}

TEST_F(PersonalEventStoreTest, loadsEventsWithTheirOptionalFields)
{
    write("[]");
    {
        LogCapture log;
        EXPECT_TRUE(PersonalEventStore(file()).events().isEmpty());
        EXPECT_TRUE(log.contains(QStringLiteral("[PersonalEventStore] Loaded 0 events")));
    }
    write(events(QStringLiteral("pendingDelete"),
                 QStringLiteral(R"(, "pendingAction": null, "googleEventId": "g1")")));
    LogCapture log;
    PersonalEventStore store(file());
    ASSERT_EQ(store.events().size(), 1);
    const PersonalEvent& e = store.events().first();
    EXPECT_EQ(e.id, QUuid(QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}")));
    EXPECT_EQ(e.startDate, referenceDate(786000000.5));
    EXPECT_EQ(e.endDate, referenceDate(786003600));
    EXPECT_EQ(e.syncStatus, PersonalEvent::SyncStatus::pendingDelete);
    EXPECT_FALSE(e.pendingAction);
    EXPECT_FALSE(e.description);
    EXPECT_EQ(e.googleEventId, QStringLiteral("g1"));
    EXPECT_TRUE(log.contains(QStringLiteral("[PersonalEventStore] Loaded 1 events")));

    write(events(QStringLiteral("synced"), QStringLiteral(R"(, "pendingAction": "delete")")));
    EXPECT_EQ(PersonalEventStore(file()).events().first().pendingAction,
              PersonalEvent::PendingAction::remove);
}

TEST_F(PersonalEventStoreTest, oneBadEntryDiscardsTheFileButLeavesItAlone)
{
    const QByteArray bad[] = {
        events(QStringLiteral("archived")),
        events(QStringLiteral("local"), QStringLiteral(R"(, "pendingAction": "move")")),
        QByteArray(R"([{"id": "0f8fad5b-d9cb-469f-a165-70867728950e", "title": "T",
            "startDate": "2025-03-10T09:00:00Z", "endDate": 1, "createdAt": 1,
            "updatedAt": 1, "syncStatus": "local"}])"),
        QByteArray(R"([{"title": "no id"}])"),
        QByteArray(R"({"not": "an array"})"),
        QByteArray("garbage"),
    };
    for (const QByteArray& content : bad) {
        write(content);
        LogCapture log;
        EXPECT_TRUE(PersonalEventStore(file()).events().isEmpty()) << content.constData();
        EXPECT_TRUE(log.contains(QStringLiteral("[PersonalEventStore] Failed to load events: ")))
            << content.constData();
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), content);
    }
}

class CalendarSyncStateTest : public GoogleFixture
{
protected:
    AccountManager accounts{persistence, googleKeychain, center, defaults, clock};
};

TEST_F(CalendarSyncStateTest, theSwitchIsOffUntilSetAndNoSyncHasRun)
{
    QTemporaryDir dir;
    PersonalEventStore events(dir.filePath(QStringLiteral("Ovra/personal_events.json")));
    SyncSettingsStore settings(defaults);
    CalendarSyncEngine engine(accounts, events, settings);
    EXPECT_FALSE(engine.isSyncEnabled());
    defaults.setBool(QStringLiteral("ovra.sync.enabled"), true);
    EXPECT_TRUE(engine.isSyncEnabled());
    EXPECT_FALSE(engine.isSyncing());
    EXPECT_FALSE(engine.lastSyncDate().isValid());
    EXPECT_TRUE(engine.syncError().isEmpty());
}
