#include "AppleCalendarManager.h"
#include "Await.h"
#include "LocalAppleFixture.h"

#include <QCoro/QCoroTask>

using namespace ovra;
using Status = EventStore::AuthorizationStatus;

namespace {

class AppleCalendarManagerTest : public test::LocalAppleFixture
{
protected:
    QStringList identifiers(const QList<LocalEvent>& events) const
    {
        QStringList out;
        for (const LocalEvent& e : events)
            out << e.identifier;
        return out;
    }
};

struct ConsentCase
{
    const char* name;
    Status stored;
    bool connectedAtStart;
    bool requestResult;
    bool deniedText;
};

class AppleCalendarConsentTest : public AppleCalendarManagerTest,
                                 public ::testing::WithParamInterface<ConsentCase>
{};

TEST_P(AppleCalendarConsentTest, StoredConsentDecidesWithoutAsking)
{
    const ConsentCase c = GetParam();
    grant(c.stored);
    int prompts = 0;
    store.setAccessPrompt([&](EventStore::EntityType) -> QCoro::Task<bool> {
        ++prompts;
        co_return true;
    });
    AppleCalendarManager manager(store, defaults, clock, center);
    EXPECT_EQ(manager.isConnected(), c.connectedAtStart);

    EXPECT_EQ(ovra::test::await(manager.requestAccess()), c.requestResult);
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(manager.isConnected(), c.requestResult);
    EXPECT_EQ(manager.error(), c.deniedText ? AppleCalendarManager::kDeniedText : QString());
    EXPECT_EQ(posted.contains(QStringLiteral("appleCalendarDidConnect")), c.requestResult);
    EXPECT_EQ(manager.lastSyncDate().isValid(), c.requestResult);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, AppleCalendarConsentTest,
    ::testing::Values(ConsentCase{"FullAccess", Status::FullAccess, true, true, false},
                      ConsentCase{"Denied", Status::Denied, false, false, true},
                      ConsentCase{"Restricted", Status::Restricted, false, false, true},
                      ConsentCase{"WriteOnly", Status::WriteOnly, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppleCalendarManagerTest, UndeterminedConsentAsksTheUser)
{
    grant(Status::NotDetermined);
    bool answer = false;
    store.setAccessPrompt([&](EventStore::EntityType type) -> QCoro::Task<bool> {
        EXPECT_EQ(type, EventStore::EntityType::Event);
        co_return answer;
    });
    AppleCalendarManager manager(store, defaults, clock, center);
    ASSERT_FALSE(manager.isConnected());

    EXPECT_FALSE(ovra::test::await(manager.requestAccess()));
    EXPECT_EQ(manager.error(), AppleCalendarManager::kDeniedText);
    EXPECT_TRUE(logLines.contains(QStringLiteral("[AppleCalendarManager] Access denied")));
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_EQ(manager.authorizationStatus(), Status::Denied);

    grant(Status::NotDetermined);
    answer = true;
    EXPECT_TRUE(ovra::test::await(manager.requestAccess()));
    EXPECT_TRUE(manager.isConnected());
    EXPECT_TRUE(manager.error().isNull());
    EXPECT_FALSE(manager.events().isEmpty());
    EXPECT_EQ(posted, QStringList{QStringLiteral("appleCalendarDidConnect")});
}

TEST_F(AppleCalendarManagerTest, RefusalIsAskedAgainWhenTheUserConnects)
{
    grant(Status::Denied);
    QList<bool> answers{false, true};
    store.setAccessPrompt(
        [&](EventStore::EntityType) -> QCoro::Task<bool> { co_return answers.takeFirst(); });
    AppleCalendarManager manager(store, defaults, clock, center);

    EXPECT_FALSE(ovra::test::await(manager.requestAccessAgain()));
    EXPECT_EQ(manager.authorizationStatus(), Status::Denied);
    EXPECT_EQ(manager.error(), AppleCalendarManager::kDeniedText);
    EXPECT_TRUE(ovra::test::await(manager.requestAccessAgain()));
    EXPECT_TRUE(answers.isEmpty());
    EXPECT_TRUE(manager.isConnected());
    EXPECT_EQ(manager.authorizationStatus(), Status::FullAccess);
    EXPECT_TRUE(manager.error().isNull());
}

TEST_F(AppleCalendarManagerTest, PromptThatCannotBeShownReportsItsError)
{
    grant(Status::NotDetermined);
    AppleCalendarManager manager(store, defaults, clock, center);

    EXPECT_FALSE(ovra::test::await(manager.requestAccess()));
    EXPECT_FALSE(manager.error().isEmpty());
    EXPECT_NE(manager.error(), AppleCalendarManager::kDeniedText);
    EXPECT_EQ(manager.authorizationStatus(), Status::NotDetermined);
}

TEST_F(AppleCalendarManagerTest, WindowRunsFromMidnightTodayForTwoDays)
{
    AppleCalendarManager manager(store, defaults, clock, center);

    const QList<LocalEvent> events = ovra::test::await(manager.fetchUpcomingEvents());
    EXPECT_EQ(identifiers(events), (QStringList{"review", "standup/20260310T130000Z", "offsite",
                                                "standup/20260311T130000Z", "late"}));
    EXPECT_EQ(manager.events().size(), events.size());
    EXPECT_EQ(manager.lastSyncDate(), clock.now());
    EXPECT_TRUE(logLines.contains(
        QStringLiteral("[AppleCalendarManager] Found 5 events for next 48 hours")));
}

TEST_F(AppleCalendarManagerTest, DisconnectHoldsAcrossRestartUntilTheUserConnectsAgain)
{
    {
        AppleCalendarManager manager(store, defaults, clock, center);
        ovra::test::await(manager.refreshEvents());
        ASSERT_TRUE(manager.lastSyncDate().isValid());
        manager.disconnect();
        EXPECT_FALSE(manager.isConnected());
        EXPECT_TRUE(manager.events().isEmpty());
        EXPECT_FALSE(manager.lastSyncDate().isValid());
        EXPECT_EQ(manager.authorizationStatus(), Status::FullAccess);
        EXPECT_TRUE(ovra::test::await(manager.fetchUpcomingEvents()).isEmpty());
        EXPECT_FALSE(manager.lastSyncDate().isValid());
        EXPECT_EQ(posted, QStringList{QStringLiteral("appleCalendarDidDisconnect")});
    }

    AppleCalendarManager restarted(store, defaults, clock, center);
    EXPECT_FALSE(restarted.isConnected());
    EXPECT_TRUE(ovra::test::await(restarted.fetchUpcomingEvents()).isEmpty());

    EXPECT_TRUE(ovra::test::await(restarted.requestAccess()));
    EXPECT_TRUE(restarted.isConnected());
    AppleCalendarManager afterReconnect(store, defaults, clock, center);
    EXPECT_TRUE(afterReconnect.isConnected());
}

} // namespace
