#include "SecretStoreStatus.h"

#include "Async.h"
#include "SupabaseManager.h"

#include <QPointer>

namespace ovra {

SecretStoreStatus::SecretStoreStatus(SupabaseManager& supabase, QObject* parent)
    : QObject(parent), m_supabase(supabase)
{
    for (const auto signal :
         {&SupabaseManager::sessionReadErrorChanged, &SupabaseManager::wipeUnfinishedChanged,
          &SupabaseManager::sessionStorageErrorChanged, &SupabaseManager::isAuthenticatedChanged,
          &SupabaseManager::sessionWaitingChanged})
        connect(&m_supabase, signal, this, &SecretStoreStatus::changed);
}

bool SecretStoreStatus::unreadable() const
{
    return !m_supabase.sessionReadError().isEmpty();
}

bool SecretStoreStatus::unsaved() const
{
    return m_supabase.isAuthenticated() && !m_supabase.sessionStorageError().isEmpty();
}

bool SecretStoreStatus::shown() const
{
    return unreadable() || m_supabase.wipeUnfinished() || unsaved();
}

QString SecretStoreStatus::title() const
{
    if (unreadable())
        return QStringLiteral("Ovra could not read your keyring");
    if (m_supabase.wipeUnfinished())
        return QStringLiteral("Ovra could not clear your keyring");
    if (unsaved())
        return QStringLiteral("Ovra could not save your sign-in");
    return {};
}

QString SecretStoreStatus::message() const
{
    if (unreadable())
        return QStringLiteral("Your saved sign-in is kept there, and nothing on this computer "
                              "was removed. Unlock your keyring, then try again.");
    if (m_supabase.wipeUnfinished() && m_supabase.sessionWaiting())
        return QStringLiteral("Sign-ins to the last account's connected services are still "
                              "stored on this computer. Your sign-in goes on once Ovra has "
                              "removed them: unlock your keyring, then try again.");
    if (m_supabase.wipeUnfinished())
        return QStringLiteral("Sign-ins to the last account's connected services are still "
                              "stored on this computer. Ovra removes them before anyone else's "
                              "session, and never uploads them to another account. Unlock your "
                              "keyring, then try again.");
    if (unsaved())
        return m_supabase.sessionStorageError();
    return {};
}

bool SecretStoreStatus::canRetry() const
{
    return shown();
}

void SecretStoreStatus::retry()
{
    if (m_retrying || !canRetry())
        return;
    async::spawn(this, tryAgain(), QStringLiteral("Secret store retry"));
}

QCoro::Task<> SecretStoreStatus::tryAgain()
{
    QPointer self(this);
    m_retrying = true;
    Q_EMIT changed();
    co_await m_supabase.retrySecretStore();
    if (!self)
        co_return;
    m_retrying = false;
    Q_EMIT changed();
}

} // namespace ovra
