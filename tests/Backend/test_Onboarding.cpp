#include "OnboardingService.h"
#include "OnboardingStateManager.h"

#include "Await.h"
#include "Json.h"
#include "LogCapture.h"
#include "OnboardingError.h"
#include "ServerFixture.h"
#include "SignedInUser.h"
#include "SupabaseClient.h"
#include "UserDefaults.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using ovra::OnboardingService;
using ovra::OnboardingState;
using ovra::OnboardingStateManager;
using ovra::test::await;
using ovra::test::SignedInUser;

namespace {

const QDateTime kOnboardingNow =
    QDateTime::fromString(QStringLiteral("2026-03-04T05:06:07.890Z"), Qt::ISODateWithMs);

class OnboardingTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.isRunning()); }

    /// The user's `users` row as the back end holds it.
    QJsonObject profile(SignedInUser& user)
    {
        const QJsonArray rows = await(user.client()
                                          .from(QStringLiteral("users"))
                                          .select(QStringLiteral("*"))
                                          .eq(QStringLiteral("id"), user.id())
                                          .execute());
        return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
    }

    void storeStep(SignedInUser& user, const QJsonValue& step)
    {
        await(user.client()
                  .from(QStringLiteral("users"))
                  .update({{QStringLiteral("onboarding_step"), step}})
                  .eq(QStringLiteral("id"), user.id())
                  .execute());
    }

    QJsonArray responses(SignedInUser& user)
    {
        return await(user.client()
                         .from(QStringLiteral("onboarding_responses"))
                         .select(QStringLiteral("*"))
                         .eq(QStringLiteral("user_id"), user.id())
                         .execute());
    }

    ovra::test::ServerFixture server;
    ovra::ManualClock clock{kOnboardingNow};
};

TEST_F(OnboardingTest, TheStoredStepIsReadExactlyAndAnythingElseIsAuthCreated)
{
    SignedInUser user(server, QStringLiteral("steps@example.com"));
    OnboardingStateManager states(*user.manager, clock);
    const struct
    {
        QJsonValue stored;
        OnboardingState expected;
    } cases[] = {
        {QStringLiteral("dashboard_unlocked"), OnboardingState::dashboardUnlocked},
        {QStringLiteral("intent_captured"), OnboardingState::intentCaptured},
        {QJsonValue::Null, OnboardingState::authCreated},
        {QStringLiteral("integrations_connected"), OnboardingState::integrationsConnected},
        {QStringLiteral("Dashboard_Unlocked"), OnboardingState::authCreated},
        {QStringLiteral("integrations_connected"), OnboardingState::integrationsConnected},
        {QStringLiteral("finished"), OnboardingState::authCreated},
    };
    for (const auto& c : cases) {
        storeStep(user, c.stored);
        await(states.refresh());
        EXPECT_EQ(states.currentState(), c.expected) << c.stored.toString().toStdString();
        EXPECT_EQ(states.isDashboardUnlocked(), c.expected == OnboardingState::dashboardUnlocked);
        EXPECT_FALSE(states.isLoading());
    }

    // A user without a profile row reads as just signed up.
    storeStep(user, QStringLiteral("intent_captured"));
    await(states.refresh());
    await(user.client().from(QStringLiteral("users")).remove().eq("id", user.id()).execute());
    await(states.refresh());
    EXPECT_EQ(states.currentState(), OnboardingState::authCreated);
}

TEST_F(OnboardingTest, AdvanceWritesForwardOnlyAndStampsCompletionAtTheEnd)
{
    SignedInUser user(server, QStringLiteral("advance@example.com"));
    OnboardingStateManager states(*user.manager, clock);
    ovra::test::LogCapture logs;

    await(states.advance(OnboardingState::intentCaptured));
    EXPECT_EQ(states.currentState(), OnboardingState::intentCaptured);
    QJsonObject row = profile(user);
    EXPECT_EQ(row.value("onboarding_step").toString(), QStringLiteral("intent_captured"));
    EXPECT_TRUE(row.value("onboarding_completed_at").isNull());

    // Neither a repeat nor a step back reaches the back end.
    storeStep(user, QStringLiteral("integrations_connected"));
    await(states.advance(OnboardingState::intentCaptured));
    await(states.advance(OnboardingState::authCreated));
    EXPECT_EQ(profile(user).value("onboarding_step").toString(),
              QStringLiteral("integrations_connected"));
    EXPECT_TRUE(logs.contains(QString::fromUtf8(
        "[OnboardingStateManager] Cannot go backwards: intentCaptured \u2192 authCreated")));

    await(states.advance(OnboardingState::dashboardUnlocked));
    EXPECT_TRUE(states.isDashboardUnlocked());
    EXPECT_FALSE(states.error().has_value());
    row = profile(user);
    EXPECT_EQ(row.value("onboarding_step").toString(), QStringLiteral("dashboard_unlocked"));
    // Whole seconds of the clock's time.
    EXPECT_EQ(ovra::json::parseTimestamp(row.value("onboarding_completed_at").toString()),
              kOnboardingNow.addMSecs(-890));
    EXPECT_TRUE(logs.contains(QStringLiteral("[OnboardingStateManager] Advanced to: "
                                             "dashboard_unlocked")));
}

TEST_F(OnboardingTest, TheStepFollowsTheSessionAndSignedOutAdvancesFail)
{
    SignedInUser user(server, QStringLiteral("session@example.com"));
    storeStep(user, QStringLiteral("dashboard_unlocked"));
    OnboardingStateManager states(*user.manager, clock);
    // The user present at construction is delivered from the event loop.
    EXPECT_EQ(states.currentState(), OnboardingState::authCreated);
    ASSERT_TRUE(QTest::qWaitFor([&] { return states.isDashboardUnlocked(); }));

    user.signOut();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !states.isDashboardUnlocked(); }));
    EXPECT_EQ(states.currentState(), OnboardingState::authCreated);

    await(states.advance(OnboardingState::integrationsConnected));
    EXPECT_EQ(states.currentState(), OnboardingState::authCreated);
    EXPECT_EQ(states.error(), QStringLiteral("User must be authenticated"));
    EXPECT_FALSE(states.isLoading());
}

TEST_F(OnboardingTest, AnswersAreUpsertedPerQuestionAndVersion)
{
    SignedInUser user(server, QStringLiteral("answers@example.com"));
    ovra::UserDefaults defaults(QStringLiteral(":memory:"));
    OnboardingService service(*user.manager, defaults, clock);
    ovra::test::LogCapture logs;

    await(service.saveResponse("goals", OnboardingService::AnswerType::multi,
                               {"focus", "calm", "focus"}, 1));
    await(service.saveResponse("role", OnboardingService::AnswerType::skipped, {}, 1));
    await(service.saveResponse("goals", OnboardingService::AnswerType::single, {"inbox"}, 1));
    await(service.saveResponse("goals", OnboardingService::AnswerType::multi, {"b", "a"}, 2));

    QHash<QString, QJsonObject> byKey;
    for (const QJsonValue& v : responses(user)) {
        const QJsonObject o = v.toObject();
        byKey.insert(o.value("question_key").toString() + '/' +
                         QString::number(o.value("question_version").toInt()),
                     o);
    }
    ASSERT_EQ(byKey.size(), 3);
    EXPECT_EQ(byKey["goals/1"].value("answer_type").toString(), QStringLiteral("single"));
    EXPECT_EQ(byKey["goals/1"].value("answers").toArray(), QJsonArray{"inbox"});
    EXPECT_EQ(byKey["goals/2"].value("answers").toArray(), (QJsonArray{"b", "a"}));
    EXPECT_EQ(byKey["role/1"].value("answer_type").toString(), QStringLiteral("skipped"));
    EXPECT_EQ(byKey["role/1"].value("answers").toArray(), QJsonArray());
    EXPECT_TRUE(logs.contains(
        QStringLiteral("[OnboardingService] Saved response for goals: [\"focus\", \"calm\", "
                       "\"focus\"]")));
    EXPECT_TRUE(logs.contains(QStringLiteral("[OnboardingService] Saved response for role: []")));

    service.markOnboardingCompleteLocally();
    EXPECT_EQ(defaults.boolean(QStringLiteral("onboarding_completed_") + user.id()), true);
    await(service.markOnboardingComplete());
    EXPECT_EQ(ovra::json::parseTimestamp(profile(user).value("onboarding_completed_at").toString()),
              kOnboardingNow.addMSecs(-890));
}

TEST_F(OnboardingTest, SignedOutAnswersFailWithoutARequestAndNoFlagIsWritten)
{
    SignedInUser user(server, QStringLiteral("out@example.com"));
    ovra::UserDefaults defaults(QStringLiteral(":memory:"));
    OnboardingService service(*user.manager, defaults, clock);
    user.signOut();

    const auto expectRefused = [](QCoro::Task<> task) {
        const auto error = ovra::test::failureOf<ovra::OnboardingError>(std::move(task));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->description(),
                  QStringLiteral("User must be authenticated to save onboarding responses"));
    };
    expectRefused(
        service.saveResponse("goals", OnboardingService::AnswerType::single, {"calm"}, 1));
    expectRefused(service.markOnboardingComplete());
    service.markOnboardingCompleteLocally();
    EXPECT_TRUE(defaults.keys().isEmpty());
}

} // namespace
