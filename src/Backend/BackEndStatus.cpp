#include "BackEndStatus.h"

#include "SupabaseAuth.h"
#include "SupabaseClient.h"
#include "SupabaseManager.h"

namespace ovra {

BackEndStatus::BackEndStatus(SupabaseManager& supabase, QObject* parent)
    : WindowNoteModel(parent), m_supabase(supabase)
{
    for (const auto signal :
         {&SupabaseManager::backEndUnreachableChanged, &SupabaseManager::isAuthenticatedChanged})
        connect(&m_supabase, signal, this, &BackEndStatus::changed);
}

bool BackEndStatus::shown() const
{
    return m_supabase.isAuthenticated() && m_supabase.backEndUnreachable();
}

QString BackEndStatus::title() const
{
    return shown() ? QStringLiteral("Ovra cannot reach its server") : QString();
}

QString BackEndStatus::message() const
{
    return shown() ? QStringLiteral("You are still signed in, and nothing on this computer was "
                                    "removed. Ovra keeps trying by itself.")
                   : QString();
}

QCoro::Task<> BackEndStatus::tryAgain()
{
    try {
        co_await m_supabase.client().auth().refreshSession();
    } catch (const std::exception&) {
        // Still out of reach: the note stays, and the refresh is tried again by itself.
    }
}

} // namespace ovra
