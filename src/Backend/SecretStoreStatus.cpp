#include "SecretStoreStatus.h"

#include "SupabaseManager.h"

namespace ovra {
namespace {

// "a", "a and b", "a, b and c".
QString listed(const QStringList& items)
{
    if (items.size() < 2)
        return items.join(QString());
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           items.last();
}

} // namespace

SecretStoreStatus::SecretStoreStatus(SupabaseManager& supabase, QObject* parent)
    : WindowNoteModel(parent), m_supabase(supabase)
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

bool SecretStoreStatus::filesOnly() const
{
    return m_supabase.wipeLeft().keyringKept.isEmpty();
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
        return filesOnly() ? QStringLiteral("Ovra could not clear the last account's data")
                           : QStringLiteral("Ovra could not clear your keyring");
    if (unsaved())
        return QStringLiteral("Ovra could not save your sign-in");
    return {};
}

QString SecretStoreStatus::message() const
{
    if (unreadable())
        return QStringLiteral("Your saved sign-in is kept there, and nothing on this computer "
                              "was removed. Unlock your keyring, then try again.");
    if (m_supabase.wipeUnfinished())
        return notClearedMessage();
    if (unsaved())
        return m_supabase.sessionStorageError();
    return {};
}

QString SecretStoreStatus::notClearedMessage() const
{
    const WipeResult left = m_supabase.wipeLeft();
    const QString what =
        filesOnly()
            ? QStringLiteral("The last account's %1 could not be removed from this computer.")
                  .arg(listed(left.filesKept))
            : QStringLiteral("Sign-ins to the last account's connected services are still "
                             "stored on this computer.") +
                  (left.filesKept.isEmpty()
                       ? QString()
                       : QStringLiteral(" So are its %1.").arg(listed(left.filesKept)));
    const QString then = filesOnly() ? QStringLiteral("try again")
                                     : QStringLiteral("unlock your keyring, then try again");
    if (m_supabase.sessionWaiting())
        return what + QStringLiteral(" Your sign-in goes on once Ovra has removed them: ") + then +
               QLatin1Char('.');
    return what +
           QStringLiteral(" Ovra removes them before anyone else's session, and never uploads "
                          "them to another account. ") +
           then.at(0).toUpper() + then.mid(1) + QLatin1Char('.');
}

QCoro::Task<> SecretStoreStatus::tryAgain()
{
    co_await m_supabase.retrySecretStore();
}

} // namespace ovra
