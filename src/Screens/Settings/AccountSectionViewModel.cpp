#include "AccountSectionViewModel.h"

#include "Async.h"
#include "SupabaseAuth.h"
#include "SupabaseClient.h"
#include "SupabaseManager.h"

namespace ovra {

AccountSectionViewModel::AccountSectionViewModel(SupabaseManager& supabase, QObject* parent)
    : QObject(parent), m_supabase(supabase)
{
    connect(&m_supabase, &SupabaseManager::currentUserChanged, this,
            &AccountSectionViewModel::userChanged);
}

bool AccountSectionViewModel::hasUser() const
{
    return m_supabase.currentUser().has_value();
}

QString AccountSectionViewModel::email() const
{
    const std::optional<SupabaseUser> user = m_supabase.currentUser();
    const QString email = user ? user->email.value_or(QString()) : QString();
    return email.isEmpty() ? QStringLiteral("Unknown") : email;
}

QString AccountSectionViewModel::initial() const
{
    return email().left(1).toUpper();
}

void AccountSectionViewModel::signOut()
{
    async::spawn(&m_supabase, m_supabase.client().auth().signOut(), QStringLiteral("sign out"));
}

} // namespace ovra
