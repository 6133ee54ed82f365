#include "Clock.h"
#include "DecisionLedger.h"
#include "Log.h"
#include "PersistenceController.h"
#include "Sqlite.h"
#include "TestEnv.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace ovra;

namespace {

DecisionKey key(const char* primaryId, const char* account = "acc")
{
    return {SignalSource::gmail, QString::fromLatin1(account), QString::fromLatin1(primaryId),
            std::nullopt};
}

class DecisionLedgerTest : public test::TempEnv
{
protected:
    void SetUp() override
    {
        TempEnv::SetUp();
        log::setCaptureHook([this](const QString& line) { m_lines.append(line); });
        restart();
    }
    void TearDown() override
    {
        log::setCaptureHook(nullptr);
        TempEnv::TearDown();
    }

    // A new process: the store is opened again and the ledger reads it from scratch.
    void restart()
    {
        ledger.reset();
        store.reset();
        store = std::make_unique<PersistenceController>(path(QStringLiteral("Ovra.sqlite")));
        ledger = std::make_unique<DecisionLedger>(*store, clock);
        m_lines.clear();
        ledger->loadCache();
    }

    Decision make(const DecisionKey& k, DecisionType type, qint64 secondsAgo = 0)
    {
        Decision d;
        d.id = QUuid::createUuid();
        d.key = k;
        d.type = type;
        d.timestamp = clock.now().addSecs(-secondsAgo);
        d.signalTitle = QStringLiteral("Title of ") + k.primaryId;
        d.signalSnippet = QStringLiteral("snippet");
        d.participants = {QStringLiteral("ann@example.com"), QStringLiteral("bob")};
        return d;
    }

    qint64 rowCount()
    {
        SqliteStatement s =
            store->database().prepare(QStringLiteral("SELECT count(*) FROM DecisionEntity"));
        s.step();
        return s.integer(0);
    }

    // Inserts a row as an older version or another writer may have left it.
    void insertRaw(const QString& decisionId, const QString& type, const QString& source,
                   const std::optional<QString>& account, const QString& primaryId,
                   const QString& stableString, qint64 timestampMs, const QString& title)
    {
        store->database()
            .prepare(QStringLiteral("INSERT INTO DecisionEntity (decisionId, decisionType,"
                                    " keySource, keyAccountId, keyPrimaryId, keyStableString,"
                                    " timestamp, signalTitle, participants)"
                                    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"))
            .bind(1, decisionId)
            .bind(2, type)
            .bind(3, source)
            .bind(4, account)
            .bind(5, primaryId)
            .bind(6, stableString)
            .bind(7, timestampMs)
            .bind(8, title)
            .bind(9, QStringLiteral("{\"not\": \"a list\"}"))
            .run();
    }

    bool logged(const QString& line) const { return m_lines.contains(line); }

    ManualClock clock{QDateTime(QDate(2025, 3, 14), QTime(9, 30, 5), QTimeZone("Europe/Berlin")),
                      QTimeZone("Europe/Berlin")};
    std::unique_ptr<PersistenceController> store;
    std::unique_ptr<DecisionLedger> ledger;
    QStringList m_lines;
};

void expectSame(const Decision& a, const Decision& b)
{
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.key.stableString(), b.key.stableString());
    EXPECT_EQ(a.key.threadId, b.key.threadId);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.timestamp, b.timestamp);
    EXPECT_EQ(a.snoozeUntil, b.snoozeUntil);
    EXPECT_EQ(a.reminderId, b.reminderId);
    EXPECT_EQ(a.signalTitle, b.signalTitle);
    EXPECT_EQ(a.signalSnippet, b.signalSnippet);
    EXPECT_EQ(a.participants, b.participants);
}

} // namespace

TEST_F(DecisionLedgerTest, ApplyKeepsTheLatestDecisionPerKeyAcrossRestarts)
{
    Decision first = make(key("m1"), DecisionType::done, 60);
    Decision second = make(key("m1"), DecisionType::reminded);
    second.reminderId = QStringLiteral("rem-1");
    second.key.threadId = QString(); // empty thread id: a different key
    Decision third = make(key("m1"), DecisionType::snoozed);
    third.snoozeUntil = clock.now().addDays(1);
    third.signalSnippet.reset();

    EXPECT_TRUE(ledger->apply(first));
    EXPECT_TRUE(ledger->apply(second));
    EXPECT_TRUE(ledger->apply(third));
    EXPECT_TRUE(logged(QStringLiteral("[DecisionLedger] Applied snoozed to gmail:acc:m1")));
    EXPECT_EQ(rowCount(), 2);

    restart();
    EXPECT_TRUE(logged(QStringLiteral("[DecisionLedger] Loaded 2 decisions from Core Data")));
    expectSame(*ledger->decision(key("m1")), third);
    expectSame(*ledger->decision(second.key), second);
}

TEST_F(DecisionLedgerTest, RemoveAndReopenAreStored)
{
    ledger->apply(make(key("gone"), DecisionType::ignored));
    const Decision done = make(key("back"), DecisionType::done, 3600);
    ledger->apply(done);
    ledger->remove(key("gone"));
    ledger->remove(key("never-decided"));
    clock.advance(120);
    ledger->reopen(key("back"));
    EXPECT_TRUE(logged(
        QStringLiteral("[DecisionLedger] Reopened gmail:acc:back - item can now resurface")));

    restart();
    EXPECT_FALSE(ledger->decision(key("gone")));
    const auto reopened = ledger->decision(key("back"));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->type, DecisionType::reopened);
    EXPECT_NE(reopened->id, done.id);
    EXPECT_EQ(reopened->timestamp, clock.now());
    EXPECT_FALSE(reopened->snoozeUntil || reopened->reminderId);
    EXPECT_EQ(reopened->signalTitle, done.signalTitle);
    EXPECT_EQ(reopened->signalSnippet, done.signalSnippet);
    EXPECT_EQ(reopened->participants, done.participants);
    EXPECT_EQ(rowCount(), 1);

    ledger->reopen(key("nothing"));
    EXPECT_TRUE(logged(QStringLiteral(
        "[DecisionLedger] Cannot reopen - no existing decision for gmail:acc:nothing")));
    EXPECT_EQ(rowCount(), 1);
}

TEST_F(DecisionLedgerTest, ExpiredSnoozesAreClearedForGood)
{
    auto snooze = [&](const char* id, std::optional<qint64> wakeInSeconds) {
        Decision d = make(key(id), DecisionType::snoozed);
        if (wakeInSeconds)
            d.snoozeUntil = clock.now().addSecs(*wakeInSeconds);
        ledger->apply(d);
    };
    snooze("due-now", 0);
    snooze("overdue", -3600);
    snooze("ahead", 1);
    snooze("no-wake-time", std::nullopt);
    Decision doneWithWake = make(key("done"), DecisionType::done);
    doneWithWake.snoozeUntil = clock.now().addSecs(-10);
    ledger->apply(doneWithWake);

    ledger->clearExpiredSnoozes();
    EXPECT_TRUE(logged(QStringLiteral("[DecisionLedger] Cleared 2 expired snoozes")));
    restart();
    for (const char* id : {"due-now", "overdue"})
        EXPECT_FALSE(ledger->decision(key(id))) << id;
    for (const char* id : {"ahead", "no-wake-time", "done"})
        EXPECT_TRUE(ledger->decision(key(id))) << id;

    ledger->clearExpiredSnoozes();
    EXPECT_TRUE(m_lines.filter(QStringLiteral("Cleared")).isEmpty());
}

TEST_F(DecisionLedgerTest, DecisionsSinceAreNewestFirstAndIncludeTheBoundary)
{
    ledger->apply(make(key("old"), DecisionType::done, 7200));
    ledger->apply(make(key("boundary"), DecisionType::done, 3600));
    ledger->apply(make(key("newest"), DecisionType::ignored, 0));
    ledger->apply(make(key("middle"), DecisionType::reminded, 1800));
    restart();

    QStringList ids;
    for (const Decision& d : ledger->decisions(clock.now().addSecs(-3600)))
        ids.append(d.key.primaryId);
    EXPECT_EQ(ids, QStringList({"newest", "middle", "boundary"}));
}

// A row written without an account id loads under "default"; acting on that key must reach the
// stored row, or the old decision comes back at the next start.
TEST_F(DecisionLedgerTest, RowWithoutAccountIdCanBeRemovedAndReopened)
{
    for (const bool reopen : {false, true}) {
        store->database().exec(QStringLiteral("DELETE FROM DecisionEntity"));
        insertRaw(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"), QStringLiteral("done"),
                  QStringLiteral("gmail"), std::nullopt, QStringLiteral("m1"),
                  QStringLiteral("gmail::m1"), clock.now().toMSecsSinceEpoch() - 1000,
                  QStringLiteral("Old"));
        restart();
        const DecisionKey loaded = key("m1", "default");
        ASSERT_TRUE(ledger->decision(loaded));
        EXPECT_TRUE(ledger->decision(loaded)->participants.isEmpty());

        if (reopen)
            ledger->reopen(loaded);
        else
            ledger->remove(loaded);
        restart();
        const auto after = ledger->decision(loaded);
        EXPECT_EQ(rowCount(), reopen ? 1 : 0) << "reopen " << reopen;
        EXPECT_EQ(after.has_value(), reopen);
        if (after) {
            EXPECT_EQ(after->type, DecisionType::reopened);
        }
    }
}

TEST_F(DecisionLedgerTest, NewestOfRowsSharingAKeyWinsAndBadRowsAreSkipped)
{
    const qint64 now = clock.now().toMSecsSinceEpoch();
    const QString id = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    // Stored newest first, so the order of insertion would pick the wrong one.
    insertRaw(id, "ignored", "gmail", QStringLiteral("acc"), "dup", "gmail:acc:dup", now, "new");
    insertRaw(id, "done", "gmail", QStringLiteral("acc"), "dup", "gmail:acc:dup", now - 5000,
              "old");
    // Two rows of one key with the same time: the one written later stands.
    insertRaw(id, "done", "gmail", QStringLiteral("acc"), "tie", "gmail:acc:tie", now, "first");
    insertRaw(id, "ignored", "gmail", QStringLiteral("acc"), "tie", "gmail:acc:tie", now, "second");
    insertRaw(id, "Done", "gmail", QStringLiteral("acc"), "a", "gmail:acc:a", now, "t");
    insertRaw(id, "done", "microsoft", QStringLiteral("acc"), "b", "microsoft:acc:b", now, "t");
    insertRaw("not-a-uuid", "done", "gmail", QStringLiteral("acc"), "c", "gmail:acc:c", now, "t");
    store->database().exec(QStringLiteral(
        "INSERT INTO DecisionEntity (decisionId, decisionType, keySource, keyAccountId,"
        " keyPrimaryId, timestamp, signalTitle) VALUES"
        " ('6F9619FF-8B86-D011-B42D-00C04FC964FF', 'done', 'gmail', 'acc', NULL, 1, 't'),"
        " ('6F9619FF-8B86-D011-B42D-00C04FC964FF', 'done', 'gmail', 'acc', 'd', NULL, 't'),"
        " ('6F9619FF-8B86-D011-B42D-00C04FC964FF', 'done', 'gmail', 'acc', 'e', 1, NULL)"));
    restart();

    EXPECT_TRUE(logged(QStringLiteral("[DecisionLedger] Loaded 2 decisions from Core Data")));
    const auto winner = ledger->decision(key("dup"));
    ASSERT_TRUE(winner);
    EXPECT_EQ(winner->type, DecisionType::ignored);
    EXPECT_EQ(winner->signalTitle, QStringLiteral("new"));
    const auto tie = ledger->decision(key("tie"));
    ASSERT_TRUE(tie);
    EXPECT_EQ(tie->signalTitle, QStringLiteral("second"));

    // Deciding again replaces both old rows.
    ledger->apply(make(key("dup"), DecisionType::done));
    SqliteStatement rows = store->database().prepare(
        QStringLiteral("SELECT count(*) FROM DecisionEntity WHERE keyStableString = ?1"));
    rows.bind(1, QStringLiteral("gmail:acc:dup"));
    rows.step();
    EXPECT_EQ(rows.integer(0), 1);
}

// Keys are one and the same exactly when their stable strings are, however the text splits
// into parts.
TEST_F(DecisionLedgerTest, KeysWithTheSameStableStringShareOneDecision)
{
    const auto make3 = [](SignalSource source, const char* account, const char* primary,
                          std::optional<QString> thread) {
        return DecisionKey{source, QString::fromUtf8(account), QString::fromUtf8(primary),
                           std::move(thread)};
    };
    const DecisionKey stored = make3(SignalSource::slack, "team:C1", "m1", QStringLiteral("t"));
    ASSERT_TRUE(ledger->apply(make(stored, DecisionType::done)));
    struct Case
    {
        DecisionKey key;
        bool same;
    };
    const Case cases[] = {
        {make3(SignalSource::slack, "team", "C1:m1", QStringLiteral("t")), true},
        {make3(SignalSource::slack, "team:C1", "m1:t", std::nullopt), true},
        {make3(SignalSource::slack, "team", "C1:m1:t", std::nullopt), true},
        {make3(SignalSource::slack, "team:C1", "m1", QStringLiteral("T")), false},
        {make3(SignalSource::slack, "team:C1", "m1", std::nullopt), false},
        {make3(SignalSource::slack, "team:C1", "m1", QString()), false},
        {make3(SignalSource::slack, "teamC1", "m1", QStringLiteral("t")), false},
        {make3(SignalSource::slack, "team:C1m1", "", QStringLiteral("t")), false},
        {make3(SignalSource::teams, "team:C1", "m1", QStringLiteral("t")), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ledger->decision(c.key).has_value(), c.same) << qPrintable(c.key.stableString());

    // Deciding under another split replaces the decision and its row.
    ledger->apply(make(cases[2].key, DecisionType::ignored));
    restart();
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(ledger->decision(stored)->type, DecisionType::ignored);
    ledger->remove(cases[0].key);
    EXPECT_FALSE(ledger->decision(stored));
    EXPECT_EQ(rowCount(), 0);
}

// Stored ids are read as the 36-character form in either case; anything else skips the row.
TEST_F(DecisionLedgerTest, StoredIdsAreReadExactlyOrTheRowIsSkipped)
{
    struct Case
    {
        const char* primaryId;
        const char* decisionId;
        bool loads;
    };
    const Case cases[] = {
        {"lower", "6f9619ff-8b86-d011-b42d-00c04fc964fe", true},
        {"upper", "6F9619FF-8B86-D011-B42D-00C04FC964FF", true},
        {"mixed", "0123abcd-EF45-6789-aBcD-eF0123456789", true},
        {"braces", "{6f9619ff-8b86-d011-b42d-00c04fc964ff}", false},
        {"no-dashes", "6f9619ff8b86d011b42d00c04fc964ff", false},
        {"dash-moved", "6f9619f-f8b86-d011-b42d-00c04fc964ff", false},
        {"not-hex", "6f9619ff-8b86-d011-b42d-00c04fc964fg", false},
        {"not-ascii", "6f9619ff-8b86-d011-b42d-00c04fc964\xc3\xa9", false},
        {"space", "6f9619ff-8b86-d011-b42d-00c04fc964f ", false},
        {"short", "6f9619ff-8b86-d011-b42d-00c04fc964f", false},
        {"nil", "00000000-0000-0000-0000-000000000000", false},
        {"empty", "", false},
    };
    const qint64 now = clock.now().toMSecsSinceEpoch();
    for (const Case& c : cases) {
        const QString primaryId = QString::fromLatin1(c.primaryId);
        insertRaw(QString::fromUtf8(c.decisionId), QStringLiteral("done"), QStringLiteral("gmail"),
                  QStringLiteral("acc"), primaryId, QStringLiteral("gmail:acc:") + primaryId, now,
                  QStringLiteral("t"));
    }
    restart();

    for (const Case& c : cases) {
        const auto loaded = ledger->decision(key(c.primaryId));
        EXPECT_EQ(loaded.has_value(), c.loads) << c.primaryId;
        if (loaded) {
            EXPECT_EQ(loaded->id, QUuid::fromString(QLatin1StringView(c.decisionId)))
                << c.primaryId;
        }
    }
}

// Delete and insert commit together: a write that fails keeps the decision already stored.
TEST_F(DecisionLedgerTest, FailedWriteKeepsTheStoredDecision)
{
    const Decision stored = make(key("m1"), DecisionType::done, 60);
    ASSERT_TRUE(ledger->apply(stored));
    store->database().exec(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON DecisionEntity BEGIN SELECT RAISE(ABORT, 'disk "
        "full'); END"));

    EXPECT_FALSE(ledger->apply(make(key("m1"), DecisionType::ignored)));
    EXPECT_EQ(ledger->decision(key("m1"))->type, DecisionType::ignored);
    EXPECT_FALSE(
        m_lines.filter(QStringLiteral("[DecisionLedger] Failed to persist decision: ")).isEmpty());

    restart();
    const auto kept = ledger->decision(key("m1"));
    ASSERT_TRUE(kept);
    expectSame(*kept, stored);
}

TEST_F(DecisionLedgerTest, UnloadedStoreIsReportedNotFatal)
{
    const QString blocker = path(QStringLiteral("blocked"));
    QDir().mkpath(blocker + QStringLiteral("/Ovra.sqlite"));
    PersistenceController broken(blocker + QStringLiteral("/Ovra.sqlite"));
    ASSERT_FALSE(broken.isLoaded());
    DecisionLedger orphan(broken, clock);
    orphan.loadCache();
    EXPECT_TRUE(orphan.isCacheLoaded());
    EXPECT_FALSE(orphan.apply(make(key("m1"), DecisionType::done)));
    EXPECT_TRUE(orphan.decision(key("m1")));
    EXPECT_FALSE(
        m_lines.filter(QStringLiteral("[DecisionLedger] Failed to load cache: ")).isEmpty());
}
