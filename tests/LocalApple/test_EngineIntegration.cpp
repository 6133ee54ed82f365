#include "AppleCalendarManager.h"
#include "AppleMailManager.h"
#include "AppleMailSource.h"
#include "AppleRemindersManager.h"
#include "AttentionEngine.h"
#include "Await.h"
#include "EngineServices.h"
#include "InMemoryKeychain.h"
#include "LocalAppleEngineSources.h"
#include "LocalAppleFixture.h"
#include "MailDatabaseFixture.h"
#include "MessagesDBReader.h"
#include "MessagesDatabaseFixture.h"
#include "MessagesIndex.h"
#include "MessagesService.h"
#include "MessagesSource.h"
#include "SourceRegistry.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <memory>

using namespace ovra;

namespace {

/// The fixture calendars registered with an engine over real services in the temp folder,
/// with the model switched off and nothing else registered.
class EngineIntegrationTest : public test::LocalAppleFixture
{
protected:
    void SetUp() override
    {
        LocalAppleFixture::SetUp();
        services = std::make_unique<test::EngineServices>(root(), defaults, clock);
        LocalAppleEngineSources::registerWith(registry, calendar, reminders, defaults, clock);
        engine = services->makeEngine(registry, defaults, clock);
    }

    void TearDown() override
    {
        engine.reset();
        QCoreApplication::processEvents();
        LocalAppleFixture::TearDown();
    }

    QList<FocusItem> runSync() { return ovra::test::await(engine->sync()); }

    static QStringList titlesFrom(const QList<FocusItem>& items, SignalSource source)
    {
        QStringList titles;
        for (const FocusItem& item : items) {
            if (item.signal.source == source)
                titles.append(item.signal.title);
        }
        return titles;
    }

    AppleCalendarManager calendar{store, defaults, clock, center};
    AppleRemindersManager reminders{store, defaults, clock, center};
    std::unique_ptr<test::EngineServices> services;
    SourceRegistry registry;
    std::unique_ptr<AttentionEngine> engine;
};

TEST_F(EngineIntegrationTest, FixtureEventsAndRemindersBecomeFocusItems)
{
    const QList<FocusItem> items = runSync();

    EXPECT_TRUE(logLines.contains(
        QStringLiteral("[AttentionEngine] Apple Calendar sync complete: 5 signals")));
    EXPECT_TRUE(logLines.contains(
        QStringLiteral("[AttentionEngine] Apple Reminders sync complete: 5 signals")));
    EXPECT_TRUE(logLines.contains(
        QStringLiteral("[AttentionEngine] Gathered 10 signals from all sources")));

    QHash<QString, FocusItem> byId;
    for (const FocusItem& item : items)
        byId.insert(item.signal.id(), item);
    EXPECT_EQ(
        QSet<QString>(byId.keyBegin(), byId.keyEnd()),
        (QSet<QString>{"appleCalendar:local:review", "appleCalendar:local:standup/20260310T130000Z",
                       "appleCalendar:local:standup/20260311T130000Z",
                       "appleCalendar:local:offsite", "appleReminders:local:rent",
                       "appleReminders:local:call", "appleReminders:local:midnight"}));
    const FocusItem review = byId.value(QStringLiteral("appleCalendar:local:review"));
    EXPECT_EQ(review.signal.source, SignalSource::appleCalendar);
    EXPECT_EQ(review.signal.title, QStringLiteral("Early review"));
    EXPECT_EQ(review.signal.meetingDate, ny(2026, 3, 10, 0, 30));
    const FocusItem rent = byId.value(QStringLiteral("appleReminders:local:rent"));
    EXPECT_EQ(rent.signal.source, SignalSource::appleReminders);
    EXPECT_TRUE(rent.signal.title.contains(QStringLiteral("Pay rent")))
        << rent.signal.title.toStdString();
    EXPECT_EQ(rent.signal.deadlineDate, ny(2026, 3, 9, 12));
    EXPECT_EQ(engine->currentFocusItems().size(), items.size());

    EXPECT_EQ(engine->sourceHealth().value(QStringLiteral("appleCalendar")), SyncStatus::ok());
    EXPECT_EQ(engine->sourceHealth().value(QStringLiteral("appleReminders")), SyncStatus::ok());
    EXPECT_EQ(registry.localFactory(LocalSourceKind::appleCalendar)->lastSyncDate(), clock.now());
    EXPECT_EQ(registry.localFactory(LocalSourceKind::appleReminders)->lastSyncDate(), clock.now());
}

TEST_F(EngineIntegrationTest, DisconnectedOrWithdrawnSourcesGiveTheEngineNothing)
{
    struct Case
    {
        const char* name;
        std::function<void()> cutOff;
    };
    const QList<Case> cases{
        {"disconnected in the app",
         [this] {
             calendar.disconnect();
             reminders.disconnect();
         }},
        // Consent taken back outside the app: the next sync must see it without a restart.
        {"consent withdrawn", [this] { grant(EventStore::AuthorizationStatus::Denied); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grant(EventStore::AuthorizationStatus::FullAccess);
        ASSERT_TRUE(ovra::test::await(calendar.requestAccess()));
        ASSERT_TRUE(ovra::test::await(reminders.requestAccess()));
        ASSERT_FALSE(runSync().isEmpty());

        c.cutOff();
        logLines.clear();
        const QList<FocusItem> items = runSync();
        EXPECT_TRUE(items.isEmpty());
        EXPECT_TRUE(engine->currentFocusItems().isEmpty());
        EXPECT_TRUE(
            logLines.contains(QStringLiteral("[AttentionEngine] Apple Calendar not connected")));
        EXPECT_TRUE(
            logLines.contains(QStringLiteral("[AttentionEngine] Apple Reminders not connected")));
        EXPECT_TRUE(logLines.contains(
            QStringLiteral("[AttentionEngine] Gathered 0 signals from all sources")));
        EXPECT_EQ(registry.localFactory(LocalSourceKind::appleCalendar)->lastSyncDate(),
                  std::nullopt);
        EXPECT_EQ(registry.localFactory(LocalSourceKind::appleReminders)->lastSyncDate(),
                  std::nullopt);
    }
}

} // namespace

namespace {

/// The Mail and Messages databases registered as the app registers them, with one request in
/// each.
class LocalDatabasesEngineTest : public test::LocalAppleFixture
{
protected:
    void SetUp() override
    {
        LocalAppleFixture::SetUp();
        MessagesDBReader::forgetSchemaChecks();
        const QDateTime now = clock.now();
        test::MailDatabaseBuilder mail(path(QStringLiteral("mail")), {});
        mail.add({1, QStringLiteral("Can you sign the lease?"), QStringLiteral("ann@example.org"),
                  QStringLiteral("Ann Example"), now.addSecs(-600)});
        test::MessagesDatabaseBuilder chat(path(QStringLiteral("chat.db")));
        chat.addMessage(1, QStringLiteral("could you send me the slides?"),
                        test::MessagesDatabaseBuilder::nanoseconds(now.addSecs(-300)),
                        QStringLiteral("+15551230002"));
        mailManager.setDatabasePath(mail.envelopePath());
        messagesService.setDatabasePath(path(QStringLiteral("chat.db")));

        services = std::make_unique<test::EngineServices>(root(), defaults, clock);
        LocalAppleEngineSources::registerAppleMail(registry, mailManager,
                                                   std::make_shared<AppleMailSource>(mailManager));
        LocalAppleEngineSources::registerMessages(
            registry, std::make_shared<MessagesSource>(messagesService));
        engine = services->makeEngine(registry, defaults, clock);
    }

    void TearDown() override
    {
        engine.reset();
        QCoreApplication::processEvents();
        LocalAppleFixture::TearDown();
    }

    static QString handle(const QString& value) { return value; }

    InMemoryKeychain keychain;
    AppleMailManager mailManager{defaults, clock, handle};
    MessagesIndex messagesIndex{defaults, keychain, clock};
    MessagesService messagesService{messagesIndex, defaults, clock, handle};
    std::unique_ptr<test::EngineServices> services;
    SourceRegistry registry;
    std::unique_ptr<AttentionEngine> engine;
};

TEST_F(LocalDatabasesEngineTest, BothDatabasesAreReadOnlyOnceSwitchedOn)
{
    ovra::test::await(engine->sync());
    EXPECT_TRUE(logLines.contains(QStringLiteral("[AttentionEngine] Apple Mail not connected")));
    EXPECT_TRUE(
        logLines.contains(QStringLiteral("[AttentionEngine] Gathered 0 signals from all sources")));

    ovra::test::await(mailManager.enable());
    ovra::test::await(messagesService.enable());
    logLines.clear();
    const QList<FocusItem> items = ovra::test::await(engine->sync());
    const auto shows = [&](SignalSource source, const QString& text) {
        return std::any_of(items.begin(), items.end(), [&](const FocusItem& item) {
            return item.signal.source == source && item.signal.title.contains(text);
        });
    };
    EXPECT_EQ(items.size(), 2);
    EXPECT_TRUE(shows(SignalSource::appleMail, QStringLiteral("Can you sign the lease?")));
    EXPECT_TRUE(shows(SignalSource::message, QStringLiteral("+15551230002")));
    EXPECT_TRUE(
        logLines.contains(QStringLiteral("[AttentionEngine] Gathered 2 signals from all sources")));
}

} // namespace
