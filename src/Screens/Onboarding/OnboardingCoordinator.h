#pragma once

#include "OnboardingQuestion.h"
#include "SessionScope.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QVariantMap>

namespace ovra {

class NotificationCenter;
class OnboardingService;

/// The onboarding questions: which one is shown, what was chosen on each, the choosing rules,
/// and the sending of each answer; after the last one, the completion marks.
class OnboardingCoordinator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int currentStep READ currentStep WRITE setCurrentStep NOTIFY currentStepChanged)
    Q_PROPERTY(int questionCount READ questionCount CONSTANT)
    Q_PROPERTY(QVariantMap currentQuestion READ currentQuestionMap NOTIFY currentStepChanged)
    Q_PROPERTY(QStringList currentSelections READ currentSelectionList NOTIFY selectionsChanged)
    /// The options of the shown question that cannot be chosen now.
    Q_PROPERTY(QStringList disabledOptions READ disabledOptions NOTIFY selectionsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
public:
    OnboardingCoordinator(OnboardingService& service, NotificationCenter& center,
                          QObject* parent = nullptr);

    /// Index of the shown question.
    int currentStep() const { return m_currentStep; }
    /// Moves to another question; ignored outside the catalogue.
    void setCurrentStep(int step);
    const QList<OnboardingQuestion>& questions() const { return OnboardingQuestion::all(); }
    int questionCount() const { return int(questions().size()); }
    bool isLastQuestion() const { return m_currentStep == questionCount() - 1; }
    /// The option keys chosen on the shown question.
    QSet<QString> currentSelections() const;
    const QHash<QString, QSet<QString>>& selections() const { return m_selections; }
    bool isLoading() const { return m_isLoading; }
    QString error() const { return m_error; }

    /// Chooses or un-chooses an option of the shown question by its rules.
    Q_INVOKABLE void toggleOption(const QString& key);
    /// Whether the option cannot be chosen now (a multi-choice question at its maximum).
    Q_INVOKABLE bool isOptionDisabled(const QString& key) const;
    QStringList disabledOptions() const;

    /// Sends the shown question's answer, then shows the next question or, after the last,
    /// completes the onboarding. Never fails: a failed send ends in error().
    QCoro::Task<> nextQuestion();
    /// The same, sending the question as skipped.
    QCoro::Task<> skipQuestion();

Q_SIGNALS:
    void currentStepChanged();
    void selectionsChanged();
    void isLoadingChanged();
    void errorChanged();

private:
    const OnboardingQuestion& currentQuestion() const { return questions().at(m_currentStep); }
    QVariantMap currentQuestionMap() const;
    QStringList currentSelectionList() const;
    QCoro::Task<> moveOn(bool skipped);
    QCoro::Task<> saveCurrentResponse(bool skipped);
    QCoro::Task<> completeOnboarding();
    void setLoading(bool loading);
    void setError(const QString& error);

    /// The session began for a user and has ended since: nothing more is written for it.
    bool sessionEnded() const { return !m_session.userId().isEmpty() && !m_session.isActive(); }
    /// The session the screen was made in: once it ended, nothing more is written for it.
    SessionScope m_session;
    OnboardingService& m_service;
    NotificationCenter& m_center;
    int m_currentStep = 0;
    QHash<QString, QSet<QString>> m_selections;
    bool m_isLoading = false;
    QString m_error;
};

} // namespace ovra
