#include "MultiStepOnboardingCoordinator.h"

#include "Async.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "OnboardingCoordinator.h"
#include "OnboardingService.h"
#include "OnboardingStateManager.h"

#include <QPointer>

namespace ovra {

namespace {

const QString kComponent = QStringLiteral("MultiStepOnboardingCoordinator");

QCoro::Task<> finished()
{
    co_return;
}

/// Waits for the mark queued before, then moves the state to `target` unless it is there
/// already or `session` ended meanwhile. Holds nothing of the coordinator, so it may outlive it.
QCoro::Task<> advanceAfter(QCoro::Task<> previous, OnboardingStateManager& states,
                           OnboardingState target, SessionScope session)
{
    co_await std::move(previous);
    if ((session.userId().isEmpty() || session.isActive()) && states.currentState() < target)
        co_await states.advance(target);
}

} // namespace

MultiStepOnboardingCoordinator::MultiStepOnboardingCoordinator(Services services, QObject* parent)
    : QObject(parent), m_session(services.onboardingService.session()),
      m_service(services.onboardingService), m_states(services.onboardingStateManager),
      m_center(services.center),
      m_accounts(new AccountsViewModel(services.managers, services.center, services.clock,
                                       std::move(services.track),
                                       std::move(services.makeIMAPWizard), this)),
      m_groups(new ConnectedAccountGroups(*m_accounts, this)),
      m_questions(new OnboardingCoordinator(services.onboardingService, services.center, this)),
      m_signOut(std::move(services.signOut)), m_marks(finished())
{
    // Views watch only this object, so the children's changes reach Continue through it.
    connect(m_accounts, &AccountsViewModel::connectedAccountsChanged, this,
            &MultiStepOnboardingCoordinator::canProceedChanged);
    connect(m_questions, &OnboardingCoordinator::selectionsChanged, this,
            &MultiStepOnboardingCoordinator::canProceedChanged);
    connect(m_questions, &OnboardingCoordinator::currentStepChanged, this,
            &MultiStepOnboardingCoordinator::canProceedChanged);
}

MultiStepOnboardingCoordinator::~MultiStepOnboardingCoordinator() = default;

bool MultiStepOnboardingCoordinator::canProceed() const
{
    if (m_currentStep == OnboardingStep::connectAccounts)
        return !m_accounts->connectedAccounts().isEmpty();
    return !m_questions->currentSelections().isEmpty() || m_questions->isLastQuestion();
}

bool MultiStepOnboardingCoordinator::isLastQuestion() const
{
    return m_questions->isLastQuestion();
}

QCoro::Task<> MultiStepOnboardingCoordinator::nextStep()
{
    if (!canProceed())
        co_return;
    QPointer<MultiStepOnboardingCoordinator> self(this);
    setLoading(true);
    if (m_currentStep == OnboardingStep::connectAccounts) {
        advanceStep();
    } else {
        // Read before the call, which moves the index.
        const bool last = m_questions->isLastQuestion();
        co_await m_questions->nextQuestion();
        if (!self || sessionEnded())
            co_return;
        if (last)
            co_await leave();
        if (!self || sessionEnded())
            co_return;
    }
    setLoading(false);
}

QCoro::Task<> MultiStepOnboardingCoordinator::skipCurrentQuestion()
{
    if (m_currentStep != OnboardingStep::answerQuestions)
        co_return;
    QPointer<MultiStepOnboardingCoordinator> self(this);
    setLoading(true);
    const bool last = m_questions->isLastQuestion();
    co_await m_questions->skipQuestion();
    if (!self || sessionEnded())
        co_return;
    if (last)
        co_await leave();
    if (self && !sessionEnded())
        setLoading(false);
}

void MultiStepOnboardingCoordinator::goBack()
{
    if (m_currentStep != OnboardingStep::answerQuestions)
        return;
    if (m_questions->currentStep() == 0)
        previousStep();
    else
        m_questions->setCurrentStep(m_questions->currentStep() - 1);
}

void MultiStepOnboardingCoordinator::proceed()
{
    async::spawn(this, nextStep(), QStringLiteral("onboarding continue"));
}

void MultiStepOnboardingCoordinator::skip()
{
    async::spawn(this, skipCurrentQuestion(), QStringLiteral("onboarding skip"));
}

void MultiStepOnboardingCoordinator::signOut()
{
    if (m_signOut)
        m_signOut();
}

void MultiStepOnboardingCoordinator::previousStep()
{
    if (const auto previous = onboardingStepFromRaw(currentStepValue() - 1))
        setCurrentStep(*previous);
}

void MultiStepOnboardingCoordinator::advanceStep()
{
    const auto following = onboardingStepFromRaw(currentStepValue() + 1);
    if (!following)
        return;
    const OnboardingStep left = m_currentStep;
    setCurrentStep(*following);
    // Not awaited: the questions show at once while the mark is written.
    if (left == OnboardingStep::connectAccounts)
        queueMark(OnboardingState::integrationsConnected);
}

QCoro::Task<> MultiStepOnboardingCoordinator::leave()
{
    QPointer<MultiStepOnboardingCoordinator> self(this);
    co_await markBackendProgress(OnboardingStep::answerQuestions);
    if (self && !sessionEnded())
        co_await completeOnboarding();
}

QCoro::Task<> MultiStepOnboardingCoordinator::markBackendProgress(OnboardingStep completed)
{
    co_await advanceState(completed == OnboardingStep::connectAccounts
                              ? OnboardingState::integrationsConnected
                              : OnboardingState::intentCaptured);
}

QCoro::Task<> MultiStepOnboardingCoordinator::completeOnboarding()
{
    QPointer<MultiStepOnboardingCoordinator> self(this);
    co_await m_service.completeOnboarding(kComponent);
    if (!self || sessionEnded())
        co_return;
    co_await advanceState(OnboardingState::dashboardUnlocked);
    if (!self || sessionEnded())
        co_return;
    m_center.post(QStringLiteral("onboardingCompleted"));
    setLoading(false);
}

QCoro::Task<> MultiStepOnboardingCoordinator::advanceState(OnboardingState target)
{
    queueMark(target);
    co_await std::exchange(m_marks, finished());
}

void MultiStepOnboardingCoordinator::queueMark(OnboardingState target)
{
    m_marks = advanceAfter(std::move(m_marks), m_states, target, m_session);
}

void MultiStepOnboardingCoordinator::setCurrentStep(OnboardingStep step)
{
    if (m_currentStep == step)
        return;
    m_currentStep = step;
    Q_EMIT currentStepChanged();
    Q_EMIT canProceedChanged();
}

void MultiStepOnboardingCoordinator::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

} // namespace ovra
