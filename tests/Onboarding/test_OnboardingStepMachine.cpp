// The onboarding's step machine over ovra-server: Continue, Skip and Back on each step, the
// back-end marks (forward only, also when an earlier mark is slow) and the end of onboarding.
#include "MultiStepOnboardingCoordinator.h"
#include "OnboardingFixture.h"

#include "FakeAccountManager.h"
#include "HoldingRelay.h"
#include "HttpFake.h"
#include "LogCapture.h"
#include "OnboardingCoordinator.h"

using namespace ovra;
using namespace ovra::test;

namespace {

class StepMachineTest : public OnboardingFixture
{
protected:
    std::unique_ptr<MultiStepOnboardingCoordinator> makeMachine(OnboardingService& onboarding,
                                                                OnboardingStateManager& manager)
    {
        AccountManagers managers;
        managers.imap = &imap;
        return std::make_unique<MultiStepOnboardingCoordinator>(
            MultiStepOnboardingCoordinator::Services{
                managers, onboarding, manager, center, clock,
                [](const QString&, const QMap<QString, QString>&) {}});
    }

    void connectAccount(MultiStepOnboardingCoordinator& machine)
    {
        imap.list = {
            ProviderAccount{QUuid::createUuid(), "ann@fastmail.com", {}, clock.now(), {}, {}}};
        machine.accountsViewModel()->loadConnectedAccounts();
    }

    QString storedStep() { return profile()[QStringLiteral("onboarding_step")].toString(); }

    bool waitForState(OnboardingStateManager& manager, OnboardingState state)
    {
        return QTest::qWaitFor([&] { return manager.currentState() == state; }, 5000);
    }

    /// Sends every request through `proxy` to the server, as `handler` decides.
    static void proxyTo(HttpFake& proxy, const HttpFake::Handler& handler)
    {
        for (const char* method : {"GET", "POST", "PATCH", "DELETE"})
            proxy.on(method, QStringLiteral("/*"), handler);
    }

    /// The server's answer to the request the proxy received.
    FakeAnswer forward(const RecordedRequest& request)
    {
        QString bearer = QString::fromUtf8(request.header("Authorization"));
        bearer.remove(QStringLiteral("Bearer "));
        FakeHeaders headers;
        for (const auto& [name, value] : request.headers) {
            const QByteArray lower = name.toLower();
            if (lower == "prefer" || lower == "accept")
                headers.append({name, value});
        }
        const QString query = request.query.isEmpty()
                                  ? QString()
                                  : QLatin1Char('?') + request.query.toString(QUrl::FullyEncoded);
        const auto reply = server.request(request.method, request.path + query,
                                          QJsonDocument::fromJson(request.body), bearer, headers);
        return FakeAnswer{reply.status, reply.body, {}, {}};
    }

    static bool isStepWrite(const RecordedRequest& request)
    {
        return request.method == "PATCH" && request.path == QLatin1String("/rest/v1/users") &&
               request.body.contains("onboarding_step");
    }

    /// A user signed up through `proxy`, with the session handled.
    std::unique_ptr<SupabaseManager> signUpThrough(HttpFake& proxy, const QString& email)
    {
        return signUpAt(proxy.baseUrl(), email);
    }
    std::unique_ptr<SupabaseManager> signUpAt(const QUrl& base, const QString& email)
    {
        auto manager = kit.manager(base, server.anonKey(), clock);
        signUp(*manager, email);
        return manager;
    }
    static void signUp(SupabaseManager& manager, const QString& email)
    {
        QSignalSpy handled(&manager, &SupabaseManager::authEventHandled);
        await(manager.signUp(email, QStringLiteral("correct horse")));
        EXPECT_TRUE(SignedInUser::waitFor(handled, AuthChangeEvent::SignedIn));
    }

    /// The manager reads the step once the user arrives, from the event loop: waits until that
    /// read has started and ended, so it cannot land in the middle of a test.
    static bool waitForFirstRead(OnboardingStateManager& manager)
    {
        QSignalSpy loading(&manager, &OnboardingStateManager::isLoadingChanged);
        return QTest::qWaitFor([&] { return loading.size() == 2; }, 5000);
    }

    QString storedStepOf(SupabaseManager& manager)
    {
        const QJsonArray rows = await(manager.client()
                                          .from(QStringLiteral("users"))
                                          .select(QStringLiteral("onboarding_step"))
                                          .eq(QStringLiteral("id"), manager.currentUserId())
                                          .execute());
        return rows.first()[QStringLiteral("onboarding_step")].toString();
    }

    FakeAccountManager imap;
    BackendKit kit;
};

TEST_F(StepMachineTest, accountsStepNeedsAnAccountAndMovesOnAtOnce)
{
    auto machine = makeMachine(service, states);
    QSignalSpy loading(machine.get(), &MultiStepOnboardingCoordinator::isLoadingChanged);
    QSignalSpy proceed(machine.get(), &MultiStepOnboardingCoordinator::canProceedChanged);
    EXPECT_FALSE(machine->canProceed());
    await(machine->nextStep());
    await(machine->skipCurrentQuestion());
    machine->goBack();
    EXPECT_EQ(machine->currentStep(), OnboardingStep::connectAccounts);
    EXPECT_EQ(loading.count(), 0);

    connectAccount(*machine);
    EXPECT_TRUE(machine->canProceed());
    EXPECT_EQ(proceed.count(), 1);
    // The switch does not wait for the back end.
    auto task = machine->nextStep();
    EXPECT_EQ(machine->currentStep(), OnboardingStep::answerQuestions);
    EXPECT_EQ(states.currentState(), OnboardingState::authCreated);
    await(std::move(task));
    EXPECT_FALSE(machine->isLoading());
    ASSERT_TRUE(waitForState(states, OnboardingState::integrationsConnected));
    EXPECT_EQ(storedStep(), QStringLiteral("integrations_connected"));

    // Back from the first question, and forward again: no second write.
    machine->goBack();
    EXPECT_EQ(machine->currentStep(), OnboardingStep::connectAccounts);
    QSignalSpy stateLoads(&states, &OnboardingStateManager::isLoadingChanged);
    await(machine->nextStep());
    QCoreApplication::processEvents();
    EXPECT_EQ(stateLoads.count(), 0);
}

TEST_F(StepMachineTest, questionsStepRunsToTheEndAndUnlocksTheDashboard)
{
    auto machine = makeMachine(service, states);
    OnboardingCoordinator& questions = *machine->questionCoordinator();
    connectAccount(*machine);
    await(machine->nextStep());

    // Nothing chosen on a question that is not the last: Continue does nothing.
    EXPECT_FALSE(machine->canProceed());
    await(machine->nextStep());
    EXPECT_EQ(questions.currentStep(), 0);
    questions.toggleOption(QStringLiteral("calm"));
    EXPECT_TRUE(machine->canProceed());
    await(machine->nextStep());
    EXPECT_EQ(questions.currentStep(), 1);

    // Back and Back again: the accounts step, with the questions kept.
    machine->goBack();
    EXPECT_EQ(questions.currentStep(), 0);
    machine->goBack();
    EXPECT_EQ(machine->currentStep(), OnboardingStep::connectAccounts);
    await(machine->nextStep());
    EXPECT_EQ(questions.currentSelections(), QSet<QString>{QStringLiteral("calm")});
    await(machine->nextStep());

    // Skip on the second question shows the third; only the third ends the onboarding.
    await(machine->skipCurrentQuestion());
    EXPECT_EQ(questions.currentStep(), 2);
    EXPECT_EQ(machine->currentStep(), OnboardingStep::answerQuestions);
    EXPECT_FALSE(states.isDashboardUnlocked());
    EXPECT_TRUE(machine->isLastQuestion());
    EXPECT_TRUE(machine->canProceed()) << "the last question may be left empty";

    await(machine->nextStep());
    EXPECT_EQ(states.currentState(), OnboardingState::dashboardUnlocked);
    EXPECT_EQ(storedStep(), QStringLiteral("dashboard_unlocked"));
    EXPECT_FALSE(profile()[QStringLiteral("onboarding_completed_at")].toString().isEmpty());
    EXPECT_FALSE(machine->isLoading());
    // Once by the questions, once by the step machine.
    EXPECT_EQ(posted(), QStringList(2, QStringLiteral("onboardingCompleted")));
    EXPECT_EQ(answers().size(), 3);
}

TEST_F(StepMachineTest, slowEarlierMarkCannotSetTheStateBack)
{
    // The back end behind a proxy that holds the answer to the first step write for a while,
    // after the server has applied it.
    HttpFake proxy;
    bool heldOne = false;
    proxyTo(proxy, [&](const RecordedRequest& request) {
        FakeAnswer answer = forward(request);
        if (isStepWrite(request) && !std::exchange(heldOne, true))
            answer.delay = std::chrono::milliseconds(1000);
        return answer;
    });

    auto manager = signUpThrough(proxy, QStringLiteral("racer@example.com"));
    OnboardingService slowService(*manager, defaults, clock);
    OnboardingStateManager slowStates(*manager, clock);
    ASSERT_TRUE(waitForFirstRead(slowStates));

    auto machine = makeMachine(slowService, slowStates);
    LogCapture log;
    connectAccount(*machine);
    await(machine->nextStep());
    ASSERT_TRUE(slowStates.isLoading()) << "the first mark is held";
    for (int i = 0; i < 3; ++i)
        await(machine->skipCurrentQuestion());

    EXPECT_EQ(slowStates.currentState(), OnboardingState::dashboardUnlocked);
    EXPECT_TRUE(heldOne);
    // Once the held write has been answered, the state has still not moved back.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return log.contains(QStringLiteral("Advanced to: integrations_connected")) ||
                   log.contains(QStringLiteral("Overtaken: integrations_connected"));
        },
        5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(slowStates.currentState(), OnboardingState::dashboardUnlocked);
    EXPECT_EQ(storedStepOf(*manager), QStringLiteral("dashboard_unlocked"));
}

TEST_F(StepMachineTest, overtakenAdvanceKeepsTheLaterStepHereAndInTheBackEnd)
{
    // The first step write reaches the server only after the second one has been answered.
    HttpFake proxy;
    bool heldOne = false;
    proxyTo(proxy, [&](const RecordedRequest& request) {
        if (isStepWrite(request) && !std::exchange(heldOne, true))
            QTest::qWait(1000);
        return forward(request);
    });
    auto manager = signUpThrough(proxy, QStringLiteral("overtaken@example.com"));
    OnboardingStateManager racing(*manager, clock);
    ASSERT_TRUE(waitForFirstRead(racing));

    QCoro::Task<> earlier = racing.advance(OnboardingState::integrationsConnected);
    await(racing.advance(OnboardingState::dashboardUnlocked));
    await(earlier);

    EXPECT_TRUE(heldOne);
    EXPECT_EQ(racing.currentState(), OnboardingState::dashboardUnlocked);
    EXPECT_FALSE(racing.error().has_value());
    EXPECT_EQ(storedStepOf(*manager), QStringLiteral("dashboard_unlocked"));
}

TEST_F(StepMachineTest, anOnboardingFinishedAfterSignOutUnlocksNothingForTheNextUser)
{
    // The last answer's save is held while its user signs out and someone else signs up.
    HoldingRelay relay(quint16(server.baseUrl().port()));
    auto manager = signUpAt(relay.url(), QStringLiteral("leaver@example.com"));
    OnboardingService leaving(*manager, defaults, clock);
    OnboardingStateManager leavingStates(*manager, clock);
    ASSERT_TRUE(waitForFirstRead(leavingStates));
    auto machine = makeMachine(leaving, leavingStates);
    connectAccount(*machine);
    await(machine->nextStep());
    await(machine->skipCurrentQuestion());
    await(machine->skipCurrentQuestion());
    ASSERT_TRUE(machine->isLastQuestion());

    relay.hold("/rest/v1/onboarding_responses");
    auto finishing = machine->nextStep();
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.isHolding(); }, 10000));
    QSignalSpy handled(manager.get(), &SupabaseManager::authEventHandled);
    await(manager->client().auth().signOut());
    ASSERT_TRUE(SignedInUser::waitFor(handled, AuthChangeEvent::SignedOut));
    QSignalSpy loading(&leavingStates, &OnboardingStateManager::isLoadingChanged);
    signUp(*manager, QStringLiteral("next@example.com"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return loading.size() >= 2 && !leavingStates.isLoading(); }, 5000));
    const QString nextStep = storedStepOf(*manager);

    relay.release();
    await(finishing);
    QTest::qWait(200);
    EXPECT_EQ(leavingStates.currentState(), OnboardingState::authCreated);
    EXPECT_EQ(storedStepOf(*manager), nextStep);
    EXPECT_FALSE(
        defaults.boolean(QStringLiteral("onboarding_completed_") + manager->currentUserId())
            .value_or(false));
}

} // namespace
