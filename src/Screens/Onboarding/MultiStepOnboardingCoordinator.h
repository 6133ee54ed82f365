#pragma once

#include "AccountsViewModel.h"
#include "ConnectedAccountGroups.h"
#include "OnboardingCoordinator.h"
#include "OnboardingState.h"
#include "OnboardingStep.h"
#include "SessionScope.h"

#include <QCoro/QCoroTask>
#include <QObject>

namespace ovra {

class Clock;
class NotificationCenter;
class OnboardingService;
class OnboardingStateManager;

/// The onboarding's step machine: which step is shown, when Continue, Skip and Back may act
/// and what they do, the user's progress in the back end (forward only), and the end of the
/// onboarding, which lets the sign-in gate show the main window.
class MultiStepOnboardingCoordinator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int currentStep READ currentStepValue NOTIFY currentStepChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool canProceed READ canProceed NOTIFY canProceedChanged)
    /// Whether the shown question is the last one (Continue then reads "Continue").
    Q_PROPERTY(bool isLastQuestion READ isLastQuestion NOTIFY canProceedChanged)
    Q_PROPERTY(AccountsViewModel* accountsViewModel READ accountsViewModel CONSTANT)
    Q_PROPERTY(ConnectedAccountGroups* accountGroups READ accountGroups CONSTANT)
    Q_PROPERTY(OnboardingCoordinator* questionCoordinator READ questionCoordinator CONSTANT)
public:
    /// What the onboarding works through; the managers and services outlive it.
    struct Services
    {
        AccountManagers managers;
        OnboardingService& onboardingService;
        OnboardingStateManager& onboardingStateManager;
        NotificationCenter& center;
        const Clock& clock;
        AccountsViewModel::TrackEvent track;
        AccountsViewModel::WizardFactory makeIMAPWizard;
        /// Ends the session (the "Sign in" link), so the gate shows the sign-in screen.
        std::function<void()> signOut;
    };

    explicit MultiStepOnboardingCoordinator(Services services, QObject* parent = nullptr);
    ~MultiStepOnboardingCoordinator() override;

    OnboardingStep currentStep() const { return m_currentStep; }
    bool isLoading() const { return m_isLoading; }
    /// Accounts step: an account is connected. Questions: something is chosen, or it is the
    /// last question.
    bool canProceed() const;
    bool isLastQuestion() const;
    AccountsViewModel* accountsViewModel() const { return m_accounts; }
    /// The connected accounts by provider, as the accounts step lists them.
    ConnectedAccountGroups* accountGroups() const { return m_groups; }
    OnboardingCoordinator* questionCoordinator() const { return m_questions; }

    /// Continue: the questions after the accounts, the next question, or the end.
    QCoro::Task<> nextStep();
    /// Skip the shown question (sent as skipped); after the last one, the end.
    QCoro::Task<> skipCurrentQuestion();
    /// The previous question, or from the first question the accounts step.
    Q_INVOKABLE void goBack();
    /// For views: Continue and Skip started in the background.
    Q_INVOKABLE void proceed();
    Q_INVOKABLE void skip();
    Q_INVOKABLE void signOut();

Q_SIGNALS:
    void currentStepChanged();
    void isLoadingChanged();
    void canProceedChanged();

private:
    int currentStepValue() const { return static_cast<int>(m_currentStep); }
    void setCurrentStep(OnboardingStep step);
    void setLoading(bool loading);
    void previousStep();
    void advanceStep();
    QCoro::Task<> leave();
    QCoro::Task<> markBackendProgress(OnboardingStep completed);
    QCoro::Task<> completeOnboarding();
    QCoro::Task<> advanceState(OnboardingState target);
    void queueMark(OnboardingState target);

    /// The session began for a user and has ended since: nothing more is written for it.
    bool sessionEnded() const { return !m_session.userId().isEmpty() && !m_session.isActive(); }
    /// The session the onboarding was shown for: once it ended, nothing more is written.
    SessionScope m_session;
    OnboardingService& m_service;
    OnboardingStateManager& m_states;
    NotificationCenter& m_center;
    AccountsViewModel* m_accounts;
    ConnectedAccountGroups* m_groups;
    OnboardingCoordinator* m_questions;
    std::function<void()> m_signOut;
    OnboardingStep m_currentStep = OnboardingStep::connectAccounts;
    bool m_isLoading = false;
    /// The back-end marks run one after another, so a slow earlier mark cannot finish after a
    /// later one and set the state back; this is the last one queued.
    QCoro::Task<> m_marks;
};

} // namespace ovra
