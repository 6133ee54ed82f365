#include "OnboardingQuestion.h"

namespace ovra {

namespace {

OnboardingOption option(const char* key, const char* label, const char* icon)
{
    return {QString::fromUtf8(key), QString::fromUtf8(label), QString::fromUtf8(icon)};
}

} // namespace

const QList<OnboardingQuestion>& OnboardingQuestion::all()
{
    static const QList<OnboardingQuestion> questions{
        {QStringLiteral("optimize_for"),
         QStringLiteral("What do you want more of?"),
         QStringLiteral("This helps us prioritize what matters to you"),
         SelectionType::single(),
         {
             option("deep_work", "Deep work & focus", "brain.head.profile"),
             option("calm", "Less stress / more calm", "leaf"),
             option("habits", "Better personal habits", "arrow.triangle.2.circlepath"),
             option("balance", "Work-life balance", "scale.3d"),
             option("spiritual", "Spiritual / reflective time", "sparkles"),
             option("stay_on_top", "Staying on top of things", "checklist"),
         }},
        {QStringLiteral("biggest_friction"),
         QStringLiteral("What gets in your way?"),
         QStringLiteral("Select up to 2 that resonate most"),
         SelectionType::multi(2),
         {
             option("notif_noise", "Too many notifications", "bell.badge"),
             option("forget", "Forgetting important things", "brain"),
             option("context_switch", "Too much context switching", "arrow.left.arrow.right"),
             option("screen_time", "Too much screen time", "iphone"),
             option("unclear_priorities", "No clear priorities", "questionmark.circle"),
             option("reactive", "Always reacting, never planning", "exclamationmark.triangle"),
         }},
        {QStringLiteral("intervention_style"),
         QStringLiteral("How should Ovra help you?"),
         QStringLiteral("We'll tune our approach to match"),
         SelectionType::single(),
         {
             option("quiet", "Quiet and low-key", "moon"),
             option("nudges", "Helpful nudges", "hand.point.up"),
             option("structured", "Structured and on-track", "calendar.badge.clock"),
         }},
    };
    return questions;
}

} // namespace ovra
