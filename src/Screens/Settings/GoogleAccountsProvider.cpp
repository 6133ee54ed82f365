#include "GoogleAccountsProvider.h"

#include "AccountManager.h"
#include "GoogleAuthManager.h"

namespace ovra {

GoogleAccountsProvider::GoogleAccountsProvider(AccountManager& accounts, GoogleAuthManager& auth)
    : m_accounts(accounts), m_auth(auth)
{}

QList<ProviderAccount> GoogleAccountsProvider::accounts() const
{
    QList<ProviderAccount> out;
    for (const GoogleAccount& account : m_accounts.googleAccounts()) {
        const QString name =
            account.email.value_or(account.displayName.value_or(QStringLiteral("Google Account")));
        out.append({account.id, name, std::nullopt, account.createdAt, account.status, {}});
    }
    return out;
}

QCoro::Task<bool> GoogleAccountsProvider::connect(QString)
{
    const std::optional<GoogleAccount> account = co_await m_auth.connect();
    co_return account.has_value();
}

QCoro::Task<> GoogleAccountsProvider::disconnect(QString, QUuid accountId)
{
    co_await m_auth.removeAccount(accountId);
}

void GoogleAccountsProvider::observeChanges(QObject* context, std::function<void()> onChange)
{
    QObject::connect(&m_accounts, &AccountManager::googleAccountsChanged, context,
                     std::move(onChange), Qt::QueuedConnection);
}

} // namespace ovra
