#include "OnboardingService.h"

#include "Clock.h"
#include "ErrorText.h"
#include "Json.h"
#include "Log.h"
#include "OnboardingError.h"
#include "SupabaseClient.h"
#include "SupabaseManager.h"
#include "UserDefaults.h"

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("OnboardingService");

QString quotedList(const QStringList& items)
{
    QStringList quoted;
    for (const QString& item : items)
        quoted.append(QLatin1Char('"') + item + QLatin1Char('"'));
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

OnboardingService::OnboardingService(SupabaseManager& supabase, UserDefaults& defaults,
                                     Clock& clock)
    : m_supabase(supabase), m_defaults(defaults), m_clock(clock)
{}

QString OnboardingService::answerTypeText(AnswerType type)
{
    switch (type) {
    case AnswerType::single:
        return QStringLiteral("single");
    case AnswerType::multi:
        return QStringLiteral("multi");
    case AnswerType::skipped:
        return QStringLiteral("skipped");
    }
    return {};
}

QCoro::Task<> OnboardingService::saveResponse(QString questionKey, AnswerType answerType,
                                              QStringList answers, int questionVersion)
{
    const auto user = m_supabase.currentUser();
    if (!user)
        throw OnboardingError::notAuthenticated();
    const QJsonObject response{
        {QStringLiteral("user_id"), user->idString()},
        {QStringLiteral("question_key"), questionKey},
        {QStringLiteral("question_version"), questionVersion},
        {QStringLiteral("answer_type"), answerTypeText(answerType)},
        {QStringLiteral("answers"), QJsonArray::fromStringList(answers)},
    };
    co_await m_supabase.client()
        .from(QStringLiteral("onboarding_responses"))
        .upsert(response, QStringLiteral("user_id,question_key,question_version"))
        .execute();
    // Answers are the fixed option keys of the questions, never text the user typed.
    log::info(kComponent, QStringLiteral("Saved response for ") + questionKey +
                              QStringLiteral(": ") + quotedList(answers));
}

void OnboardingService::markOnboardingCompleteLocally()
{
    const auto user = m_supabase.currentUser();
    if (!user)
        return;
    m_defaults.setBool(QStringLiteral("onboarding_completed_") + user->idString(), true);
    log::info(kComponent, QStringLiteral("Marked onboarding complete locally"));
}

QCoro::Task<> OnboardingService::markOnboardingComplete()
{
    const auto user = m_supabase.currentUser();
    if (!user)
        throw OnboardingError::notAuthenticated();
    const QJsonObject update{
        {QStringLiteral("onboarding_completed_at"), json::toIso8601(m_clock.now())}};
    co_await m_supabase.client()
        .from(QStringLiteral("users"))
        .update(update)
        .eq(QStringLiteral("id"), user->idString())
        .execute();
    log::info(kComponent, QStringLiteral("Onboarding completed"));
}

QCoro::Task<> OnboardingService::completeOnboarding(QString component)
{
    markOnboardingCompleteLocally();
    try {
        co_await markOnboardingComplete();
    } catch (const std::exception& e) {
        log::info(component,
                  QStringLiteral("Supabase save error (non-blocking): ") + loggableError(e));
    }
}

SessionScope OnboardingService::session() const
{
    return m_supabase.session().current();
}

} // namespace ovra
