#include "FailureText.h"

#include "OnboardingError.h"
#include "SupabaseError.h"

namespace ovra::failureText {

QString description(const std::exception& error)
{
    if (const auto* supabase = dynamic_cast<const SupabaseError*>(&error))
        return supabase->description();
    if (const auto* onboarding = dynamic_cast<const OnboardingError*>(&error))
        return onboarding->description();
    return QString::fromUtf8(error.what());
}

QString loggable(const std::exception& error)
{
    if (const auto* supabase = dynamic_cast<const SupabaseError*>(&error))
        return supabase->loggable();
    return SupabaseError::maskEmails(description(error));
}

} // namespace ovra::failureText
