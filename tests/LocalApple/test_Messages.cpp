#include "Await.h"
#include "Clock.h"
#include "Crypto.h"
#include "IdentifierHash.h"
#include "InMemoryKeychain.h"
#include "LogCapture.h"
#include "MessageTaskExtractor.h"
#include "MessagesDBReader.h"
#include "MessagesDatabaseFixture.h"
#include "MessagesIndex.h"
#include "MessagesService.h"
#include "MessagesSource.h"
#include "SignalSourceError.h"
#include "TestEnv.h"
#include "UserDefaults.h"

#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace ovra::test {
namespace {

using Kind = LocalFeatureStatus::Kind;

const QDateTime kMessagesNow(QDate(2026, 3, 10), QTime(18, 0), Qt::UTC);

QString messageNames(const QString& handle)
{
    return handle == QStringLiteral("+15551230001") ? QStringLiteral("Ann Contact") : handle;
}

QDateTime utcAt(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

TEST(MessagesDateTest, DecodesSecondsAndNanosecondsByMagnitude)
{
    const QList<std::pair<qint64, QDateTime>> cases = {
        {0, kMessagesNow},
        {-5, kMessagesNow},
        {500000000, utcAt(2016, 11, 5, 0, 53, 20)},
        {700000000000000000, utcAt(2023, 3, 8, 20, 26, 40)},
        // Nanoseconds before 2020 are nanoseconds too.
        {500000000000000000, utcAt(2016, 11, 5, 0, 53, 20)},
        {600000000000000000, utcAt(2020, 1, 6, 10, 40, 0)},
        // 2032 is after tomorrow; before 2000 is not plausible.
        {1000000000, kMessagesNow},
        {-1, kMessagesNow},
    };
    for (const auto& [raw, expected] : cases)
        EXPECT_EQ(MessagesDBReader::decodeMessageDate(raw, kMessagesNow), expected) << raw;
}

TEST(IdentifierHashTest, IsTheShortSha256)
{
    EXPECT_EQ(identifierHash(QStringLiteral("abc")), QStringLiteral("ba7816bf8f01cfea"));
    EXPECT_EQ(identifierHash(QString()), QStringLiteral("e3b0c44298fc1c14"));
    EXPECT_EQ(rowIdentifier(42, QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC)),
              identifierHash(QStringLiteral("42-1.5")));
    EXPECT_EQ(rowIdentifier(42, QDateTime::fromMSecsSinceEpoch(2000, Qt::UTC)),
              identifierHash(QStringLiteral("42-2.0")));
}

class MessagesTest : public TempEnv
{
protected:
    void SetUp() override
    {
        TempEnv::SetUp();
        MessagesDBReader::forgetSchemaChecks();
    }

    QString dbPath(const QString& name = QStringLiteral("chat.db")) const { return path(name); }

    ManualClock clock{kMessagesNow, QTimeZone::utc()};
    UserDefaults defaults{QStringLiteral(":memory:")};
    InMemoryKeychain keychain;
};

TEST_F(MessagesTest, ReadsTextMessagesWithTheirChats)
{
    MessagesDatabaseBuilder db(dbPath());
    const qint64 pair = db.addChat(QStringLiteral("chat-pair"),
                                   {QStringLiteral("+15551230001"), QStringLiteral("me@x")});
    const qint64 group =
        db.addChat(QStringLiteral("chat-group"),
                   {QStringLiteral("+15551230001"), QStringLiteral("b@x"), QStringLiteral("c@x")});
    const qint64 ns = MessagesDatabaseBuilder::nanoseconds(kMessagesNow.addSecs(-600));
    db.addMessage(1, QStringLiteral(" word "), ns, QStringLiteral("+15551230001"), {pair});
    db.addMessage(2, QStringLiteral("   \n"), ns, QStringLiteral("+15551230001"), {pair});
    db.addMessage(3, std::nullopt, ns, QStringLiteral("+15551230001"), {pair});
    db.addMessage(4, QStringLiteral("to all"), ns, QStringLiteral("b@x"), {group});
    db.addMessage(5, QStringLiteral("mine, no chat"), ns, QString());
    db.addMessage(6, QStringLiteral("two chats"), ns, QStringLiteral("b@x"), {pair, group});

    MessagesDBReader reader(dbPath(), clock, messageNames);
    ASSERT_EQ(reader.openConnection().kind(), Kind::ready);
    const MessagesDBReader::Batch batch = reader.fetchMessages(std::nullopt, 1000);
    ASSERT_EQ(batch.messages.size(), 4);
    EXPECT_EQ(batch.lastRowId, 6);
    const LocalMessage& word = batch.messages.at(0);
    EXPECT_EQ(word.text, QStringLiteral(" word "));
    EXPECT_EQ(word.senderDisplay, QStringLiteral("Ann Contact"));
    EXPECT_EQ(word.senderHash, identifierHash(QStringLiteral("+15551230001")));
    EXPECT_EQ(word.conversationId, identifierHash(QStringLiteral("chat-pair")));
    EXPECT_EQ(word.timestamp, kMessagesNow.addSecs(-600));
    EXPECT_TRUE(word.isDirectMessage);
    EXPECT_FALSE(batch.messages.at(1).isDirectMessage);
    const LocalMessage& mine = batch.messages.at(2);
    EXPECT_EQ(mine.senderDisplay, QStringLiteral("me"));
    EXPECT_EQ(mine.conversationId, QStringLiteral("e3b0c44298fc1c14"));
    EXPECT_TRUE(mine.isDirectMessage);
    EXPECT_EQ(reader.maxRowId(), 6);
}

TEST_F(MessagesTest, RecentReadFindsSecondAndNanosecondDates)
{
    MessagesDatabaseBuilder db(dbPath());
    db.addMessage(1, QStringLiteral("seconds, an hour ago"),
                  MessagesDatabaseBuilder::seconds(kMessagesNow.addSecs(-3600)),
                  QStringLiteral("a@x"));
    db.addMessage(2, QStringLiteral("nanoseconds, now"),
                  MessagesDatabaseBuilder::nanoseconds(kMessagesNow), QStringLiteral("a@x"));
    db.addMessage(3, QStringLiteral("seconds, three days ago"),
                  MessagesDatabaseBuilder::seconds(kMessagesNow.addDays(-3)),
                  QStringLiteral("a@x"));
    MessagesDBReader reader(dbPath(), clock, messageNames);
    ASSERT_EQ(reader.openConnection().kind(), Kind::ready);
    const QList<LocalMessage> recent = reader.fetchRecentMessages(48, 200);
    ASSERT_EQ(recent.size(), 2);
    EXPECT_EQ(recent.at(0).text, QStringLiteral("nanoseconds, now"));
    EXPECT_EQ(recent.at(1).text, QStringLiteral("seconds, an hour ago"));
}

TEST_F(MessagesTest, SchemaChecksAreKeptPerFile)
{
    LogCapture log;
    {
        MessagesDatabaseBuilder old(dbPath(QStringLiteral("old.db")));
        old.db().exec(QStringLiteral("ALTER TABLE chat DROP COLUMN display_name"));
    }
    MessagesDatabaseBuilder current(dbPath());
    MessagesDBReader oldReader(dbPath(QStringLiteral("old.db")), clock, messageNames);
    EXPECT_EQ(oldReader.openConnection().kind(), Kind::schemaChanged);
    EXPECT_EQ(log.lines().filter(QStringLiteral("Schema validation failed for table: chat")).size(),
              1);
    EXPECT_EQ(oldReader.openConnection().kind(), Kind::schemaChanged);
    EXPECT_EQ(log.lines().filter(QStringLiteral("Schema validation failed")).size(), 1);
    // The user points at another file: that one is checked on its own.
    EXPECT_EQ(MessagesDBReader(dbPath(), clock, messageNames).openConnection().kind(), Kind::ready);
    EXPECT_EQ(MessagesDBReader(dbPath(QStringLiteral("none.db")), clock, messageNames)
                  .openConnection()
                  .kind(),
              Kind::noAccess);
}

// Every table and column the queries use is checked; a file lacking one says so at once
// instead of failing every read.
TEST_F(MessagesTest, EveryTableAndColumnTheQueriesUseIsChecked)
{
    const struct
    {
        const char* name;
        const char* change;
    } cases[] = {
        {"no chat_message_join", "DROP TABLE chat_message_join"},
        {"no chat_handle_join", "DROP TABLE chat_handle_join"},
        {"no message_id", "ALTER TABLE chat_message_join DROP COLUMN message_id"},
        {"no chat_id of the members", "ALTER TABLE chat_handle_join RENAME COLUMN chat_id TO c"},
    };
    for (const auto& c : cases) {
        const QString file = dbPath(QString::fromLatin1(c.name) + QStringLiteral(".db"));
        MessagesDatabaseBuilder(file).db().exec(QString::fromLatin1(c.change));
        const MessagesFeatureStatus status =
            MessagesDBReader(file, clock, messageNames).openConnection();
        EXPECT_EQ(status.kind(), Kind::schemaChanged) << c.name;
    }
}

// A pass is not remembered for the path: the file there may be replaced while the app runs.
TEST_F(MessagesTest, AFileReplacedAtTheSamePathIsCheckedAgain)
{
    MessagesDatabaseBuilder(dbPath()).addMessage(1, QStringLiteral("hi"), 1, QStringLiteral("a"));
    EXPECT_EQ(MessagesDBReader(dbPath(), clock, messageNames).openConnection().kind(), Kind::ready);
    ASSERT_TRUE(QFile::remove(dbPath()));
    MessagesDatabaseBuilder(dbPath()).db().exec(QStringLiteral("DROP TABLE chat_handle_join"));
    EXPECT_EQ(MessagesDBReader(dbPath(), clock, messageNames).openConnection().kind(),
              Kind::schemaChanged);
}

// A file its application keeps locked past the wait, a damaged file and a missing one are three
// different things to the user.
TEST_F(MessagesTest, BusyDamagedAndMissingFilesAreToldApart)
{
    {
        MessagesDatabaseBuilder db(dbPath());
    }
    // Without a write-ahead log an exclusive lock keeps every reader out, as Messages can.
    SqliteDatabase owner(dbPath());
    owner.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    owner.exec(QStringLiteral("BEGIN EXCLUSIVE"));
    const MessagesFeatureStatus busy =
        MessagesDBReader(dbPath(), clock, messageNames).openConnection();
    owner.exec(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(busy.kind(), Kind::error);
    EXPECT_EQ(busy.displayText(),
              QStringLiteral("Error: Messages database is busy. Try again later."));

    QFile junk(dbPath(QStringLiteral("junk.db")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    const MessagesFeatureStatus damaged =
        MessagesDBReader(junk.fileName(), clock, messageNames).openConnection();
    EXPECT_EQ(damaged.displayText(),
              QStringLiteral("Error: Messages database is damaged and cannot be read."));

    EXPECT_EQ(MessagesDBReader(dbPath(QStringLiteral("none.db")), clock, messageNames)
                  .openConnection()
                  .kind(),
              Kind::noAccess);
    EXPECT_EQ(MessagesDBReader(dbPath(), clock, messageNames).openConnection().kind(), Kind::ready)
        << "free again once the lock is gone";
}

class MessagesServiceTest : public MessagesTest
{
protected:
    /// Rows `from` to `to`, "<text> <row>", sent `row` seconds (plus `age`) before now.
    void addRows(MessagesDatabaseBuilder& db, qint64 from, qint64 to,
                 const QString& text = QStringLiteral("message"), qint64 age = 0)
    {
        SqliteTransaction transaction(db.db());
        for (qint64 row = from; row <= to; ++row)
            db.addMessage(row, text + QStringLiteral(" %1").arg(row),
                          MessagesDatabaseBuilder::nanoseconds(kMessagesNow.addSecs(-row - age)),
                          QStringLiteral("a@x"));
        transaction.commit();
    }
};

TEST_F(MessagesServiceTest, SyncReadsEveryBatchAndGoesOnFromTheLastRowRead)
{
    MessagesIndex index(defaults, keychain, clock);
    MessagesService service(index, defaults, clock, messageNames);
    LogCapture log;
    await(service.sync());
    EXPECT_TRUE(log.contains(QStringLiteral("[MessagesService] Sync skipped - feature disabled")));
    EXPECT_FALSE(service.isSyncing());

    // Batches of ten: 25 rows take three, a short last one included.
    service.setBatchSize(10);
    MessagesDatabaseBuilder db(dbPath());
    addRows(db, 1, 25);
    service.setDatabasePath(dbPath());
    EXPECT_EQ(await(service.enable()).kind(), Kind::ready);
    EXPECT_EQ(log.lines().filter(QStringLiteral("Added 10 new messages")).size(), 2);
    EXPECT_EQ(index.messages().size(), 25);
    EXPECT_EQ(index.syncState().lastRowId, 25);
    EXPECT_EQ(index.syncState().messageCount, 25);
    EXPECT_FALSE(service.isSyncing());

    addRows(db, 26, 35);
    await(service.sync());
    EXPECT_EQ(index.messages().size(), 35);
    EXPECT_EQ(index.messages().last().text, QStringLiteral("message 35"));
}

TEST_F(MessagesServiceTest, ADeleteDuringASyncIsNotUndoneByIt)
{
    MessagesDatabaseBuilder db(dbPath());
    addRows(db, 1, 12);
    MessagesIndex index(defaults, keychain, clock);
    MessagesService service(index, defaults, clock, messageNames);
    service.setBatchSize(10);
    service.setDatabasePath(dbPath());
    index.enableWithConsent();
    await(index.open());
    // The delete lands while the first batch is being sealed.
    bool deleted = false;
    QObject::connect(&index, &MessagesIndex::messagesChanged, &index, [&] {
        if (!std::exchange(deleted, true))
            service.deleteAllData();
    });
    await(service.sync());
    ASSERT_TRUE(deleted);
    EXPECT_EQ(index.syncState(), MessagesSyncState());
    EXPECT_TRUE(index.messages().isEmpty());
    EXPECT_FALSE(service.isSyncing());
    // Switched on again, every row is read from the start.
    EXPECT_EQ(await(service.enable()).kind(), Kind::ready);
    EXPECT_EQ(index.messages().size(), 12);
}

// A save that began before "delete all data" finishes after it: nothing of it reaches the disk.
TEST_F(MessagesServiceTest, ASaveThatEndsAfterADeleteWritesNothing)
{
    MessagesIndex index(defaults, keychain, clock);
    index.enableWithConsent();
    await(index.open());
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(1);
    QSemaphore held;
    pool.start([&held] { held.acquire(); });
    LocalMessage message;
    message.id = QStringLiteral("m1");
    message.text = QStringLiteral("call me back");
    message.timestamp = kMessagesNow;
    QCoro::Task<> adding = index.addMessages({message});
    index.deleteAllData();
    held.release();
    await(std::move(adding));
    pool.setMaxThreadCount(threads);
    EXPECT_FALSE(defaults.contains(MessagesIndex::kMessagesKey));
    MessagesIndex relaunched(defaults, keychain, clock);
    await(relaunched.open());
    EXPECT_TRUE(relaunched.messages().isEmpty());
}

TEST_F(MessagesServiceTest, AnotherFileIsReadFromItsFirstRow)
{
    const QString first = dbPath(QStringLiteral("first.db"));
    const QString second = dbPath(QStringLiteral("second.db"));
    MessagesDatabaseBuilder firstDb(first);
    addRows(firstDb, 1, 15, QStringLiteral("first"));
    MessagesDatabaseBuilder secondDb(second);
    addRows(secondDb, 1, 12, QStringLiteral("second"), 10000);
    MessagesIndex index(defaults, keychain, clock);
    const auto readFrom = [&](QStringView file) {
        return std::count_if(index.messages().cbegin(), index.messages().cend(),
                             [&](const LocalMessage& m) { return m.text.startsWith(file); });
    };
    MessagesService service(index, defaults, clock, messageNames);
    service.setBatchSize(10);
    service.setDatabasePath(first);
    index.enableWithConsent();
    await(index.open());

    // The path changes while the first batch is stored: the sync keeps to its file and stops.
    bool changed = false;
    const QMetaObject::Connection once =
        QObject::connect(&index, &MessagesIndex::messagesChanged, &index, [&] {
            if (!std::exchange(changed, true))
                service.setDatabasePath(second);
        });
    await(service.sync());
    QObject::disconnect(once);
    ASSERT_TRUE(changed);
    EXPECT_EQ(readFrom(u"first"), service.batchSize());
    EXPECT_EQ(readFrom(u"second"), 0);
    EXPECT_FALSE(index.syncState().lastRowId);

    await(service.sync());
    EXPECT_EQ(readFrom(u"second"), 12);
    EXPECT_EQ(index.syncState().lastRowId, 12);
    // Back to the first file: its rows below the second's progress are read too.
    service.setDatabasePath(first);
    await(service.sync());
    EXPECT_EQ(readFrom(u"first"), 15);
}

TEST_F(MessagesServiceTest, EnableWithoutTheFileRecordsConsentAndReportsNoAccess)
{
    MessagesIndex index(defaults, keychain, clock);
    MessagesService service(index, defaults, clock, messageNames);
    service.setDatabasePath(dbPath(QStringLiteral("missing.db")));
    EXPECT_EQ(await(service.enable()).kind(), Kind::noAccess);
    EXPECT_TRUE(index.isFeatureEnabled());
    EXPECT_FALSE(service.lastError());
    await(service.sync());
    EXPECT_EQ(service.status().kind(), Kind::noAccess);
    EXPECT_EQ(service.lastError(),
              QStringLiteral("Cannot access Messages database. Check its location in Settings and "
                             "that your user account can read it."));

    service.deleteAllData();
    EXPECT_FALSE(index.isFeatureEnabled());
    EXPECT_FALSE(service.lastError());
}

TEST_F(MessagesServiceTest, IndexSurvivesARestartAndFailsClosedUnderAnotherKey)
{
    MessagesDatabaseBuilder db(dbPath());
    addRows(db, 1, 3);
    {
        MessagesIndex index(defaults, keychain, clock);
        MessagesService service(index, defaults, clock, messageNames);
        service.setDatabasePath(dbPath());
        await(service.enable());
        ASSERT_EQ(index.messages().size(), 3);
        EXPECT_FALSE(defaults.data(MessagesIndex::kMessagesKey)->contains("message 1"));
    }
    {
        MessagesIndex index(defaults, keychain, clock);
        EXPECT_EQ(index.status().kind(), Kind::ready);
        // The panel's count is right while the list is still being opened.
        EXPECT_EQ(MessagesService(index, defaults, clock, messageNames).messageCount(), 3);
        await(index.open());
        EXPECT_EQ(index.messages().size(), 3);
    }
    const QByteArray box = *defaults.data(MessagesIndex::kMessagesKey);
    keychain.save(MessagesIndex::kKeychainService, MessagesIndex::kKeychainAccount,
                  Crypto::randomBytes(32));
    MessagesIndex index(defaults, keychain, clock);
    await(index.open());
    EXPECT_TRUE(index.messages().isEmpty());
    // The box is kept aside and the rows are read again rather than skipped.
    EXPECT_EQ(defaults.data(MessagesIndex::kUnreadableKey), box);
    EXPECT_FALSE(index.syncState().lastRowId);
    MessagesService service(index, defaults, clock, messageNames);
    service.setDatabasePath(dbPath());
    await(service.sync());
    EXPECT_EQ(index.messages().size(), 3);
}

/// Notes the thread of each read of the secret store.
class ThreadNotingKeychain : public InMemoryKeychain
{
public:
    std::optional<QByteArray> load(const QString& service, const QString& account) override
    {
        threads.append(QThread::currentThread());
        return InMemoryKeychain::load(service, account);
    }

    QList<QThread*> threads;
};

TEST_F(MessagesServiceTest, TheKeyIsReadOffTheGuiThreadAndOnlyOnceTheFeatureIsUsed)
{
    ThreadNotingKeychain noting;
    {
        // Never switched on: no secret is read or made at launch.
        MessagesIndex index(defaults, noting, clock);
        EXPECT_FALSE(index.isOpen());
        MessagesService service(index, defaults, clock, messageNames);
        service.setDatabasePath(dbPath(QStringLiteral("missing.db")));
        // Nor is anything left running on the pool to read it a moment later.
        QThreadPool::globalInstance()->waitForDone(5000);
        EXPECT_TRUE(noting.threads.isEmpty());
        EXPECT_FALSE(noting.load(MessagesIndex::kKeychainService, MessagesIndex::kKeychainAccount));
        noting.threads.clear();
        // Enabling makes the key.
        await(service.enable());
        EXPECT_TRUE(index.canPersistMessages());
    }
    ASSERT_EQ(noting.threads.size(), 1);
    EXPECT_NE(noting.threads.at(0), QThread::currentThread());
    // With consent recorded a launch opens the index, on a worker too.
    noting.threads.clear();
    MessagesIndex index(defaults, noting, clock);
    await(index.open());
    EXPECT_TRUE(index.canPersistMessages());
    ASSERT_EQ(noting.threads.size(), 1);
    EXPECT_NE(noting.threads.at(0), QThread::currentThread());
}

class SaveRefusingKeychain : public InMemoryKeychain
{
public:
    void save(const QString&, const QString&, const QByteArray&) override
    {
        throw KeychainError(QStringLiteral("locked"));
    }
};

TEST_F(MessagesServiceTest, NothingIsSealedUnderAKeyThatWasNotStored)
{
    SaveRefusingKeychain refusing;
    MessagesDatabaseBuilder db(dbPath());
    addRows(db, 1, 3);
    MessagesIndex index(defaults, refusing, clock);
    MessagesService service(index, defaults, clock, messageNames);
    service.setDatabasePath(dbPath());
    await(service.enable());
    EXPECT_EQ(index.messages().size(), 3);
    EXPECT_FALSE(index.canPersistMessages());
    EXPECT_FALSE(defaults.contains(MessagesIndex::kMessagesKey));
}

TEST_F(MessagesServiceTest, TheIndexKeepsTheNewestMessagesUpToItsCap)
{
    MessagesIndex index(defaults, keychain, clock);
    QList<LocalMessage> batch;
    for (int i = 0; i < MessagesIndex::kMaxMessages + 5; ++i)
        batch.append(LocalMessage{
            QString::number(i), QStringLiteral("t"), {}, {}, kMessagesNow, {}, false, true});
    await(index.addMessages(batch));
    ASSERT_EQ(index.messages().size(), MessagesIndex::kMaxMessages);
    EXPECT_EQ(index.messages().first().id, QStringLiteral("5"));
    await(index.addMessages(batch.mid(0, 1)));
    EXPECT_EQ(index.messages().size(), MessagesIndex::kMaxMessages);
}

TEST(MessageTaskExtractorTest, PhraseTable)
{
    ManualClock clock{kMessagesNow, QTimeZone::utc()};
    const MessageTaskExtractor extractor(clock);
    struct Case
    {
        const char* text;
        std::optional<MessageTaskType> type;
        MessageTaskPriority priority = MessageTaskPriority::normal;
        std::optional<QString> pattern = std::nullopt;
    };
    using T = MessageTaskType;
    using P = MessageTaskPriority;
    const QList<Case> cases = {
        {"can you?", std::nullopt},
        {"do you know", std::nullopt}, // "no" inside "know", under 20
        {"could you call the bank", T::request, P::normal, QStringLiteral("could you")},
        {"would you join us at 6", T::request, P::normal, QStringLiteral("would you")},
        {"can you send it today", T::request, P::high, QStringLiteral("today")},
        {"the invoice is overdue, again", std::nullopt}, // urgent alone decides no kind
        {"please pay it, it is overdue", T::request, P::high, QStringLiteral("due")},
        {"where are the keys for the van?", T::question, P::normal, QStringLiteral("where are")},
        {"the train leaves from platform 4?", T::question, P::normal, std::nullopt},
        {"xxxxxxxxxxxxxxxxxxx?", std::nullopt}, // 20 characters: no question
        {"i'll bring the cake along", T::followUp, P::normal, QStringLiteral("i'll")},
        {"i\u2019ll bring the cake along", std::nullopt}, // typographic apostrophe
        {"thank you", std::nullopt},
    };
    for (const Case& c : cases) {
        LocalMessage message{
            QStringLiteral("m"), QString::fromUtf8(c.text), {}, {}, kMessagesNow, {}, false, true};
        const std::optional<MessageTask> task = extractor.extractTask(message);
        ASSERT_EQ(task.has_value(), c.type.has_value()) << c.text;
        if (!task)
            continue;
        EXPECT_EQ(task->taskType, *c.type) << c.text;
        EXPECT_EQ(task->priority, c.priority) << c.text;
        EXPECT_EQ(task->matchedPattern, c.pattern) << c.text;
        EXPECT_EQ(task->id, QStringLiteral("msg-task-m"));
    }
}

TEST(MessageTaskExtractorTest, FiltersLimitsThenSorts)
{
    ManualClock clock{kMessagesNow, QTimeZone::utc()};
    const MessageTaskExtractor extractor(clock);
    const auto message = [](const char* id, const char* text, QDateTime at, bool fromMe = false,
                            bool direct = true) {
        return LocalMessage{
            QString::fromLatin1(id), QString::fromUtf8(text), {}, {}, at, {}, fromMe, direct};
    };
    const QList<LocalMessage> messages = {
        message("a", "could you call me back", kMessagesNow.addSecs(-60)),
        message("mine", "could you call me back", kMessagesNow, true),
        message("group", "could you call me back", kMessagesNow, false, false),
        message("old", "could you call me back", kMessagesNow.addDays(-7)),
        message("b", "could you do it tonight", kMessagesNow.addSecs(-120)),
        message("c", "could you look at it", kMessagesNow.addSecs(-30)),
    };
    QStringList ids;
    for (const MessageTask& task : extractor.extractTasks(messages, 2))
        ids.append(task.message.id);
    EXPECT_EQ(ids, (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_TRUE(extractor.extractTasks({}, 15).isEmpty());
}

TEST_F(MessagesTest, SourceTurnsRecentRequestsIntoStableSignals)
{
    MessagesDatabaseBuilder db(dbPath());
    const qint64 pair = db.addChat(QStringLiteral("chat-pair"),
                                   {QStringLiteral("+15551230001"), QStringLiteral("me@x")});
    db.addMessage(1, QStringLiteral("are you free on friday?"),
                  MessagesDatabaseBuilder::nanoseconds(kMessagesNow.addSecs(-60)),
                  QStringLiteral("+1 555 123 0001"), {pair});
    db.addMessage(2, QStringLiteral("i'll bring the cake along"),
                  MessagesDatabaseBuilder::nanoseconds(kMessagesNow.addSecs(-120)),
                  QStringLiteral("+15559990000"));
    MessagesIndex index(defaults, keychain, clock);
    MessagesService service(index, defaults, clock, messageNames);
    MessagesSource source(service);
    EXPECT_TRUE(failureOf<SignalSourceError>(source.fetchSignals()));
    EXPECT_EQ(source.syncStatus(), SyncStatus::disabled());

    service.setDatabasePath(dbPath());
    await(service.enable());
    const QList<Signal> first = await(source.fetchSignals());
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first.at(0).title, QStringLiteral("Question from +1 555 123 0001"));
    EXPECT_TRUE(first.at(0).isDM && first.at(0).requiresResponse && first.at(0).isDirectMention);
    EXPECT_EQ(first.at(0).id(),
              QStringLiteral("message:local:%1:%2")
                  .arg(identifierHash(QStringLiteral("chat-pair")), first.at(0).sourceId));
    EXPECT_EQ(first.at(1).title, QStringLiteral("Follow up with +15559990000"));
    EXPECT_FALSE(first.at(1).requiresResponse);
    EXPECT_EQ(source.syncStatus(), SyncStatus::ok());
    clock.advance(30);
    const QList<Signal> second = await(source.fetchSignals());
    ASSERT_EQ(second.size(), 2);
    EXPECT_EQ(second.at(0).id(), first.at(0).id());
    EXPECT_EQ(second.at(1).id(), first.at(1).id());

    service.setDatabasePath(dbPath(QStringLiteral("gone.db")));
    EXPECT_TRUE(failureOf<SignalSourceError>(source.fetchSignals()));
    // Sync health says what the panel says.
    EXPECT_EQ(source.syncStatus(),
              SyncStatus::error(QStringLiteral("Cannot access Messages database. Check its "
                                               "location in Settings and that your user account "
                                               "can read it.")));
}

} // namespace
} // namespace ovra::test

namespace ovra::test {
namespace {

TEST_F(MessagesTest, AQueryThatFailsIsAFailureOfTheSourceAndTheSync)
{
    {
        MessagesDatabaseBuilder db(dbPath());
        db.addMessage(1, QStringLiteral("could you call me back"),
                      MessagesDatabaseBuilder::nanoseconds(kMessagesNow), QStringLiteral("a@x"));
        // Passes the column check, fails only when a row is evaluated.
        db.db().exec(QStringLiteral(
            "ALTER TABLE message RENAME TO stored;"
            "CREATE VIEW message AS SELECT ROWID, guid, text, json_extract('not json', '$') AS "
            "date, is_from_me, handle_id FROM stored;"));
    }
    MessagesIndex index(defaults, keychain, clock);
    MessagesService service(index, defaults, clock, messageNames);
    MessagesSource source(service);
    service.setDatabasePath(dbPath());
    await(service.enable());
    EXPECT_EQ(service.status().kind(), Kind::error);
    EXPECT_EQ(service.lastError(), QStringLiteral("Error: Cannot read Messages database"));
    EXPECT_FALSE(index.syncState().lastRowId);
    EXPECT_TRUE(failureOf<SignalSourceError>(source.fetchSignals()));
    EXPECT_EQ(source.syncStatus(),
              SyncStatus::error(QStringLiteral("Cannot read Messages database")));
}

} // namespace
} // namespace ovra::test
