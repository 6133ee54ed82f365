#include "AppleMailDBReader.h"
#include "AppleMailManager.h"
#include "AppleMailSource.h"
#include "AppleMailSyncState.h"
#include "Await.h"
#include "Clock.h"
#include "IdentifierHash.h"
#include "LogCapture.h"
#include "MailDatabaseFixture.h"
#include "SignalSourceError.h"
#include "TestEnv.h"
#include "UserDefaults.h"

#include <QFile>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace ovra::test {
namespace {

using Layout = MailDatabaseBuilder::Layout;
using Kind = LocalFeatureStatus::Kind;

const QDateTime kMailNow(QDate(2026, 3, 10), QTime(18, 0), Qt::UTC);

QString mailNames(const QString& address)
{
    return address == QStringLiteral("bob@example.org") ? QStringLiteral("Bob Contact") : address;
}

class AppleMailTest : public TempEnv
{
protected:
    /// Four inbox messages of the last two days (unread, read, read and flagged, no subject),
    /// one deleted, one archived, one older than 48 hours.
    QString build(const QString& folder, MailDatabaseBuilder::Options options)
    {
        MailDatabaseBuilder db(path(folder), options);
        using M = MailDatabaseBuilder::Message;
        db.add(M{1, QStringLiteral("Can you review the plan?"), QStringLiteral("ann@example.org"),
                 QStringLiteral("Ann Example"), kMailNow.addSecs(-3600), true, false, false, false,
                 7, QStringLiteral("<CAPlan7+q=x@mail.example.org>")});
        db.add(M{2, QStringLiteral("Lunch notes"), QStringLiteral("bob@example.org"), QString(),
                 kMailNow.addSecs(-7200), true, true, false, false, std::nullopt, std::nullopt});
        db.add(M{3, QStringLiteral("Contract"), QStringLiteral("Carol@Example.org"), QString(),
                 kMailNow.addSecs(-10800), true, true, true, false, 9, QStringLiteral("c@x")});
        db.add(M{4, std::nullopt, QStringLiteral("news@shop.example"), QString(),
                 kMailNow.addSecs(-14400), true, false, false, false, std::nullopt, std::nullopt});
        db.add(M{5, QStringLiteral("Gone"), QStringLiteral("ann@example.org"), QString(),
                 kMailNow.addSecs(-3600), true, false, false, true, std::nullopt, std::nullopt});
        db.add(M{6, QStringLiteral("Filed"), QStringLiteral("ann@example.org"), QString(),
                 kMailNow.addSecs(-3600), false, false, false, false, std::nullopt, std::nullopt});
        db.add(M{7, QStringLiteral("Old"), QStringLiteral("ann@example.org"), QString(),
                 kMailNow.addDays(-3), true, false, false, false, std::nullopt, std::nullopt});
        return db.envelopePath();
    }

    QList<LocalMailMessage> read(const QString& envelope, AppleMailFeatureStatus* status = nullptr)
    {
        AppleMailDBReader reader(envelope, clock, mailNames);
        const AppleMailFeatureStatus opened = reader.openConnection();
        if (status)
            *status = opened;
        return reader.fetchMessages(48, 200);
    }

    ManualClock clock{kMailNow, QTimeZone::utc()};
    UserDefaults defaults{QStringLiteral(":memory:")};
};

TEST_F(AppleMailTest, BothLayoutsGiveTheSameRecords)
{
    const QList<LocalMailMessage> separate =
        read(build(QStringLiteral("separate"), {Layout::Separate, true}));
    const QList<LocalMailMessage> unified =
        read(build(QStringLiteral("unified"), {Layout::Unified, true}));
    ASSERT_EQ(separate.size(), 4);
    EXPECT_EQ(separate, unified);

    const LocalMailMessage& first = separate.at(0);
    EXPECT_EQ(first.subject, QStringLiteral("Can you review the plan?"));
    EXPECT_EQ(first.senderDisplay, QStringLiteral("Ann Example"));
    EXPECT_EQ(first.senderHash, identifierHash(QStringLiteral("ann@example.org")));
    EXPECT_EQ(first.timestamp, kMailNow.addSecs(-3600));
    EXPECT_EQ(first.conversationId, identifierHash(QStringLiteral("7")));
    EXPECT_EQ(first.messageId, QStringLiteral("<CAPlan7+q=x@mail.example.org>"));
    EXPECT_EQ(first.accountType, MailAccountType::imap);
    // Without a name in the file the address book mailNames the sender.
    EXPECT_EQ(separate.at(1).senderDisplay, QStringLiteral("Bob Contact"));
    EXPECT_EQ(separate.at(2).senderHash, identifierHash(QStringLiteral("Carol@Example.org")));
    EXPECT_NE(separate.at(2).senderHash, identifierHash(QStringLiteral("carol@example.org")));
    EXPECT_EQ(separate.at(3).subject, QStringLiteral("(No Subject)"));
    // The id depends on row and date only, so a second read gives the same ids.
    EXPECT_EQ(read(separate.isEmpty() ? QString() : path(QStringLiteral("separate/Envelope Index")))
                  .at(0)
                  .id,
              first.id);
}

TEST_F(AppleMailTest, MissingOptionalColumnsFallBack)
{
    for (Layout layout : {Layout::Separate, Layout::Unified}) {
        const QString folder =
            layout == Layout::Separate ? QStringLiteral("s") : QStringLiteral("u");
        const QList<LocalMailMessage> messages = read(build(folder, {layout, false}));
        ASSERT_EQ(messages.size(), 4);
        for (const LocalMailMessage& m : messages) {
            EXPECT_FALSE(m.isFlagged);
            EXPECT_FALSE(m.conversationId);
            EXPECT_FALSE(m.messageId);
            EXPECT_EQ(m.senderDisplay, mailNames(m.senderAddress));
        }
    }
}

TEST_F(AppleMailTest, ASenderWithTwoAddressesGivesOneRecordPerMessage)
{
    MailDatabaseBuilder db(path(QStringLiteral("two")), {Layout::Separate, true});
    db.add({1, QStringLiteral("Hello"), QStringLiteral("ann@example.org"), QString(),
            kMailNow.addSecs(-60)});
    db.addSenderAddress(QStringLiteral("ann@example.org"), QStringLiteral("ann@work.example"));
    EXPECT_EQ(read(db.envelopePath()).size(), 1);
}

TEST_F(AppleMailTest, AFolderWithAQuoteInItsNameStillAttachesTheProtectedIndex)
{
    AppleMailFeatureStatus status;
    const QList<LocalMailMessage> messages =
        read(build(QStringLiteral("O'Brien's home/Mail"), {Layout::Separate, true}), &status);
    EXPECT_EQ(status.kind(), Kind::ready);
    EXPECT_EQ(messages.size(), 4);
}

TEST_F(AppleMailTest, OpeningReportsMissingFilesAndChangedSchemas)
{
    LogCapture log;
    AppleMailDBReader nowhere(path(QStringLiteral("none/Envelope Index")), clock, mailNames);
    EXPECT_EQ(nowhere.openConnection().kind(), Kind::noAccess);
    EXPECT_TRUE(nowhere.fetchMessages(48, 10).isEmpty());
    EXPECT_EQ(nowhere.maxRowId(), std::nullopt);

    QDir().mkpath(path(QStringLiteral("junk")));
    QFile junk(path(QStringLiteral("junk/Envelope Index")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    // A damaged file is not a matter of access.
    EXPECT_EQ(AppleMailDBReader(junk.fileName(), clock, mailNames).openConnection(),
              AppleMailFeatureStatus(Kind::error, AppleMailDBReader::kDamagedText));

    const QString noDeleted = build(QStringLiteral("old"), {Layout::Unified, true});
    {
        SqliteDatabase db(noDeleted);
        db.exec(QStringLiteral("ALTER TABLE messages DROP COLUMN deleted"));
    }
    EXPECT_EQ(AppleMailDBReader(noDeleted, clock, mailNames).openConnection().kind(),
              Kind::schemaChanged);
    EXPECT_TRUE(log.contains(QStringLiteral("[AppleMailDB] Schema validation failed for table: "
                                            "messages")));

    const QString noAddresses = build(QStringLiteral("bare"), {Layout::Unified, true});
    {
        SqliteDatabase db(noAddresses);
        db.exec(QStringLiteral("DROP TABLE addresses"));
    }
    EXPECT_EQ(AppleMailDBReader(noAddresses, clock, mailNames).openConnection().kind(),
              Kind::schemaChanged);
    EXPECT_TRUE(log.contains(
        QStringLiteral("[AppleMailDB] Could not find addresses/subjects tables in either schema")));
    EXPECT_TRUE(
        log.contains(QStringLiteral("[AppleMailDB] Main addresses: false, subjects: true")));
}

TEST_F(AppleMailTest, DiagnosticsPrintNoSubjectsAddressesOrMessageIds)
{
    LogCapture log;
    read(build(QStringLiteral("d"), {Layout::Separate, true}));
    ASSERT_TRUE(log.contains(QStringLiteral("[AppleMailDB] Fetched 4 messages")));
    for (const QString& personal :
         {QStringLiteral("review the plan"), QStringLiteral("ann@example.org"),
          QStringLiteral("CAPlan7"), QStringLiteral("Ann Example")})
        EXPECT_FALSE(log.contains(personal)) << personal.toStdString();
}

TEST_F(AppleMailTest, ActionableMessagesAreUnreadOrFlagged)
{
    AppleMailDBReader reader(build(QStringLiteral("a"), {Layout::Separate, true}), clock,
                             mailNames);
    ASSERT_EQ(reader.openConnection().kind(), Kind::ready);
    const QList<LocalMailMessage> actionable = reader.fetchActionableMessages(48, 100);
    QStringList subjects;
    for (const LocalMailMessage& m : actionable)
        subjects.append(m.subject);
    EXPECT_EQ(subjects, (QStringList{QStringLiteral("Can you review the plan?"),
                                     QStringLiteral("Contract"), QStringLiteral("(No Subject)")}));
    EXPECT_EQ(reader.fetchActionableMessages(48, 1).size(), 1);
    EXPECT_EQ(reader.maxRowId(), 7);
}

TEST(MailAccountTypeTest, DetectsTheAccountFromTheMailboxUrl)
{
    const QList<std::pair<QString, MailAccountType>> cases = {
        {QStringLiteral("imap://ann@icloud.com/INBOX"), MailAccountType::icloud},
        {QStringLiteral("IMAP://imap.gmail.com/INBOX"), MailAccountType::gmail},
        {QStringLiteral("imap://ann%40gmail.com@mail.example/INBOX"), MailAccountType::imap},
        {QStringLiteral("imap://ann@corp-exchange.example/INBOX"), MailAccountType::exchange},
        {QStringLiteral("ews://abc/Inbox"), MailAccountType::exchange},
        {QStringLiteral("IMAP://ann@mail.example.org/INBOX"), MailAccountType::imap},
        {QString(), MailAccountType::unknown},
    };
    for (const auto& [url, type] : cases)
        EXPECT_EQ(mailAccountType::detect(url), type) << url.toStdString();
}

TEST(AppleMailSyncStateTest, OptionalFieldsMayBeMissingRequiredOnesMayNot)
{
    const AppleMailSyncState state = AppleMailSyncState::fromJson(
        json::parseObject(R"({"messageCount": 3, "isEnabled": true, "hasUserConsent": true})"));
    EXPECT_EQ(state.messageCount, 3);
    EXPECT_FALSE(state.lastSyncTimestamp || state.lastRowId || state.consentDate);
    EXPECT_THROW(AppleMailSyncState::fromJson(
                     json::parseObject(R"({"messageCount": 3, "isEnabled": true})")),
                 DecodeError);
    AppleMailSyncState full{{kMailNow, 42, 2, true, true, kMailNow.addDays(-1)}};
    EXPECT_EQ(AppleMailSyncState::fromJson(full.toJson()), full);
}

class AppleMailManagerTest : public AppleMailTest
{};

TEST_F(AppleMailManagerTest, EnableWithoutTheFileKeepsTheConsentAndReportsNoAccess)
{
    AppleMailManager manager(defaults, clock, mailNames);
    EXPECT_EQ(manager.status().kind(), Kind::disabled);
    manager.setDatabasePath(path(QStringLiteral("missing/Envelope Index")));
    EXPECT_EQ(await(manager.enable()).kind(), Kind::noAccess);
    EXPECT_TRUE(manager.syncState().isEnabled && manager.syncState().hasUserConsent);
    EXPECT_EQ(manager.syncState().consentDate, kMailNow);
    EXPECT_FALSE(manager.lastError());

    AppleMailManager relaunched(defaults, clock, mailNames);
    EXPECT_EQ(relaunched.status().kind(), Kind::noAccess);
}

TEST_F(AppleMailManagerTest, SyncCountsDisableKeepsDeleteClears)
{
    AppleMailManager manager(defaults, clock, mailNames);
    await(manager.sync());
    EXPECT_FALSE(manager.isSyncing());
    manager.setDatabasePath(build(QStringLiteral("m"), {Layout::Separate, true}));
    EXPECT_EQ(await(manager.enable()).kind(), Kind::ready);
    EXPECT_EQ(manager.messageCount(), 3);
    EXPECT_EQ(manager.lastSyncTime(), kMailNow);
    EXPECT_EQ(manager.syncState().lastRowId, 7);
    EXPECT_EQ(manager.syncState().messageCount, 3);

    AppleMailManager relaunched(defaults, clock, mailNames);
    EXPECT_EQ(relaunched.status().kind(), Kind::ready);
    EXPECT_EQ(relaunched.messageCount(), 3);

    manager.disable();
    EXPECT_EQ(manager.status().kind(), Kind::disabled);
    EXPECT_EQ(manager.messageCount(), 3);
    EXPECT_TRUE(manager.syncState().hasUserConsent);
    manager.deleteAllData();
    EXPECT_EQ(manager.messageCount(), 0);
    EXPECT_FALSE(manager.lastSyncTime());
    EXPECT_EQ(manager.syncState(), AppleMailSyncState());
}

TEST_F(AppleMailManagerTest, DisableOrDeleteDuringASyncIsNotUndoneByIt)
{
    AppleMailManager manager(defaults, clock, mailNames);
    manager.setDatabasePath(build(QStringLiteral("d"), {Layout::Separate, true}));
    ASSERT_EQ(await(manager.enable()).kind(), Kind::ready);
    ASSERT_EQ(manager.messageCount(), 3);

    QCoro::Task<> disabling = manager.sync();
    manager.disable();
    await(std::move(disabling));
    EXPECT_EQ(manager.status().kind(), Kind::disabled);
    EXPECT_FALSE(manager.syncState().isEnabled);
    EXPECT_FALSE(manager.isSyncing());

    ASSERT_EQ(await(manager.enable()).kind(), Kind::ready);
    QCoro::Task<> deleting = manager.sync();
    manager.deleteAllData();
    await(std::move(deleting));
    EXPECT_EQ(manager.messageCount(), 0);
    EXPECT_FALSE(manager.lastSyncTime());
    EXPECT_EQ(manager.syncState(), AppleMailSyncState());
    EXPECT_EQ(manager.status().kind(), Kind::disabled);
    EXPECT_FALSE(manager.isSyncing());
}

TEST_F(AppleMailManagerTest, AFailedSyncSetsTheErrorAndKeepsTheFigures)
{
    const QString envelope = build(QStringLiteral("f"), {Layout::Separate, true});
    AppleMailManager manager(defaults, clock, mailNames);
    manager.setDatabasePath(envelope);
    await(manager.enable());
    ASSERT_EQ(manager.messageCount(), 3);
    QFile::rename(envelope, envelope + QStringLiteral(".moved"));
    await(manager.sync());
    EXPECT_EQ(manager.status().kind(), Kind::noAccess);
    EXPECT_EQ(manager.lastError(),
              QStringLiteral("Cannot access Mail database. Check its location in "
                             "Settings and that your user account can read it."));
    EXPECT_EQ(manager.messageCount(), 3);
    EXPECT_FALSE(manager.isSyncing());
}

class AppleMailSourceTest : public AppleMailTest
{
protected:
    void enable(const QString& envelope)
    {
        manager.setDatabasePath(envelope);
        ASSERT_EQ(await(manager.enable()).kind(), Kind::ready);
    }

    AppleMailManager manager{defaults, clock, mailNames};
    AppleMailSource source{manager};
};

TEST_F(AppleMailSourceTest, TurnsActionableMessagesIntoSignals)
{
    enable(build(QStringLiteral("s"), {Layout::Separate, true}));
    const QList<Signal> signalList = await(source.fetchSignals());
    ASSERT_EQ(signalList.size(), 3);
    const Signal& plan = signalList.at(0);
    EXPECT_EQ(plan.title, QStringLiteral("Ann Example: Can you review the plan?"));
    EXPECT_EQ(plan.id(), QStringLiteral("appleMail:local:") + plan.sourceId);
    // The link carries the whole Message-ID, at sign and all, and gives it back unchanged.
    ASSERT_TRUE(plan.url && plan.url->isValid());
    EXPECT_EQ(plan.url->toString(QUrl::FullyEncoded),
              QStringLiteral("message:%3CCAPlan7%2Bq%3Dx@mail.example.org%3E"));
    EXPECT_EQ(plan.url->path(), QStringLiteral("<CAPlan7+q=x@mail.example.org>"));
    EXPECT_EQ(signalList.at(1).url, QUrl(QStringLiteral("message:%3Cc@x%3E")));
    EXPECT_EQ(plan.senderDomain, QStringLiteral("example.org"));
    EXPECT_TRUE(plan.requiresResponse && plan.isDM && plan.isDirectMention);
    EXPECT_EQ(signalList.at(1).title, QStringLiteral("Flagged: Contract"));
    EXPECT_TRUE(signalList.at(1).requiresResponse);
    EXPECT_TRUE(signalList.at(2).isPromotional);
    EXPECT_FALSE(signalList.at(2).isBulk);
    EXPECT_FALSE(signalList.at(2).url);
    EXPECT_EQ(source.syncStatus(), SyncStatus::ok());
    EXPECT_EQ(source.lastSyncDate(), kMailNow);
}

TEST_F(AppleMailSourceTest, HeuristicsFollowSubjectAndSender)
{
    LocalMailMessage m;
    m.subject = QStringLiteral("Quarterly numbers");
    m.senderAddress = QStringLiteral("support@vendor.example");
    EXPECT_TRUE(AppleMailSource::isBulkSender(m));
    EXPECT_FALSE(AppleMailSource::isPromotional(m));
    EXPECT_FALSE(AppleMailSource::requiresResponse(m));
    m.isFlagged = true;
    EXPECT_TRUE(AppleMailSource::requiresResponse(m));
    m.subject = QStringLiteral("Your Weekly Digest");
    EXPECT_TRUE(AppleMailSource::isPromotional(m));
    m.senderAddress = QStringLiteral("local-only");
    EXPECT_FALSE(AppleMailSource::makeSignal(m).senderDomain);
    m.senderAddress = QStringLiteral("odd@");
    EXPECT_EQ(AppleMailSource::makeSignal(m).senderDomain, QString());
}

TEST_F(AppleMailSourceTest, ServesTheMemoryCacheFor300SecondsAndStopsWhenDisabled)
{
    const QString envelope = build(QStringLiteral("c"), {Layout::Separate, true});
    enable(envelope);
    const QList<Signal> first = await(source.fetchSignals());
    QFile::remove(envelope);
    clock.advance(299);
    LogCapture log;
    EXPECT_EQ(await(source.fetchSignals()), first);
    EXPECT_TRUE(log.contains(QStringLiteral("[AppleMailSource] Using cached messages (3)")));
    clock.advance(2);
    const auto stale = failureOf<SignalSourceError>(source.fetchSignals());
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->kind(), SignalSourceError::Kind::notConnected);
    EXPECT_EQ(source.syncStatus(), SyncStatus::needsReauth());
    EXPECT_TRUE(log.contains(QStringLiteral(
        "[AppleMailSource] Connection failed: Cannot access Mail database. Check its location in "
        "Settings and that your user account can read it.")));

    manager.disable();
    EXPECT_TRUE(failureOf<SignalSourceError>(source.fetchSignals()));
    EXPECT_EQ(source.syncStatus(), SyncStatus::disabled());
}

TEST_F(AppleMailSourceTest, AQueryThatFailsIsAnErrorNotAnEmptySuccess)
{
    const QString envelope = build(QStringLiteral("e"), {Layout::Unified, true});
    enable(envelope);
    {
        // Passes the column check, fails only when a row is evaluated.
        SqliteDatabase db(envelope);
        db.exec(QStringLiteral(
            "ALTER TABLE messages RENAME TO stored;"
            "CREATE VIEW messages AS SELECT ROWID, sender, subject, date_received, mailbox, "
            "read, json_extract('not json', '$') AS deleted, flagged, conversation_id, "
            "message_id FROM stored;"));
    }
    EXPECT_TRUE(failureOf<SignalSourceError>(source.fetchSignals()));
    EXPECT_EQ(source.syncStatus(),
              SyncStatus::error(QStringLiteral("Cannot access Mail database")));
    await(manager.sync());
    EXPECT_EQ(manager.status().kind(), Kind::error);
    EXPECT_EQ(manager.lastError(), QStringLiteral("Error: Cannot access Mail database"));
    EXPECT_EQ(manager.messageCount(), 3);
}

} // namespace
} // namespace ovra::test
