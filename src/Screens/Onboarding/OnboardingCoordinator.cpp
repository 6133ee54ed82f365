#include "OnboardingCoordinator.h"

#include "FailureText.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "OnboardingService.h"

#include <QPointer>
#include <QVariantList>

namespace ovra {

namespace {

const QString kComponent = QStringLiteral("OnboardingCoordinator");
constexpr int kQuestionVersion = 1;

} // namespace

OnboardingCoordinator::OnboardingCoordinator(OnboardingService& service, NotificationCenter& center,
                                             QObject* parent)
    : QObject(parent), m_session(service.session()), m_service(service), m_center(center)
{}

void OnboardingCoordinator::setCurrentStep(int step)
{
    if (step == m_currentStep || step < 0 || step >= questionCount())
        return;
    m_currentStep = step;
    Q_EMIT currentStepChanged();
    Q_EMIT selectionsChanged();
}

QSet<QString> OnboardingCoordinator::currentSelections() const
{
    return m_selections.value(currentQuestion().key);
}

void OnboardingCoordinator::toggleOption(const QString& key)
{
    const OnboardingQuestion& question = currentQuestion();
    QSet<QString> chosen = currentSelections();
    if (!question.selectionType.isMulti()) {
        // A single choice is replaced, never cleared.
        chosen = {key};
    } else if (chosen.contains(key)) {
        chosen.remove(key);
    } else if (chosen.size() < question.selectionType.maxSelections) {
        chosen.insert(key);
    }
    m_selections.insert(question.key, chosen);
    Q_EMIT selectionsChanged();
}

bool OnboardingCoordinator::isOptionDisabled(const QString& key) const
{
    const OnboardingQuestion& question = currentQuestion();
    if (!question.selectionType.isMulti())
        return false;
    const QSet<QString> chosen = currentSelections();
    return chosen.size() >= question.selectionType.maxSelections && !chosen.contains(key);
}

QStringList OnboardingCoordinator::disabledOptions() const
{
    QStringList out;
    for (const OnboardingOption& option : currentQuestion().options) {
        if (isOptionDisabled(option.key))
            out.append(option.key);
    }
    return out;
}

QCoro::Task<> OnboardingCoordinator::nextQuestion()
{
    return moveOn(false);
}

QCoro::Task<> OnboardingCoordinator::skipQuestion()
{
    return moveOn(true);
}

QCoro::Task<> OnboardingCoordinator::moveOn(bool skipped)
{
    QPointer<OnboardingCoordinator> self(this);
    co_await saveCurrentResponse(skipped);
    if (!self || sessionEnded())
        co_return;
    if (!isLastQuestion())
        setCurrentStep(m_currentStep + 1);
    else
        co_await completeOnboarding();
}

QCoro::Task<> OnboardingCoordinator::saveCurrentResponse(bool skipped)
{
    QPointer<OnboardingCoordinator> self(this);
    setLoading(true);
    setError({});
    const OnboardingQuestion& question = currentQuestion();
    auto type = OnboardingService::AnswerType::skipped;
    QStringList answers;
    if (!skipped) {
        type = question.selectionType.isMulti() ? OnboardingService::AnswerType::multi
                                                : OnboardingService::AnswerType::single;
        // In the order the options are shown, so a repeated answer reads the same.
        const QSet<QString> chosen = currentSelections();
        for (const OnboardingOption& option : question.options) {
            if (chosen.contains(option.key))
                answers.append(option.key);
        }
    }
    try {
        co_await m_service.saveResponse(question.key, type, answers, kQuestionVersion);
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        setError(failureText::description(e));
        log::info(kComponent, QStringLiteral("Save error: ") + failureText::loggable(e));
    }
    if (self)
        setLoading(false);
}

QCoro::Task<> OnboardingCoordinator::completeOnboarding()
{
    QPointer<OnboardingCoordinator> self(this);
    setLoading(true);
    co_await m_service.completeOnboarding(kComponent);
    if (!self || sessionEnded())
        co_return;
    m_center.post(QStringLiteral("onboardingCompleted"));
    setLoading(false);
}

QVariantMap OnboardingCoordinator::currentQuestionMap() const
{
    const OnboardingQuestion& question = currentQuestion();
    QVariantList options;
    for (const OnboardingOption& option : question.options) {
        options.append(QVariantMap{{QStringLiteral("key"), option.key},
                                   {QStringLiteral("label"), option.label},
                                   {QStringLiteral("icon"), option.icon.value_or(QString())}});
    }
    return {{QStringLiteral("key"), question.key},
            {QStringLiteral("title"), question.title},
            {QStringLiteral("subtitle"), question.subtitle},
            {QStringLiteral("options"), options}};
}

QStringList OnboardingCoordinator::currentSelectionList() const
{
    return currentSelections().values();
}

void OnboardingCoordinator::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void OnboardingCoordinator::setError(const QString& error)
{
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

} // namespace ovra
