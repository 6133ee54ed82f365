#include "MicrosoftAccountsProvider.h"

#include "MicrosoftAuthManager.h"

#include <QPointer>

namespace ovra {

MicrosoftAccountsProvider::MicrosoftAccountsProvider(MicrosoftAuthManager& manager)
    : m_manager(manager)
{}

QList<ProviderAccount> MicrosoftAccountsProvider::accounts() const
{
    QList<ProviderAccount> out;
    for (const MicrosoftAccount& account : m_manager.accounts()) {
        const std::optional<GoogleAccountStatus> status =
            m_manager.needsReauth(account.id)
                ? std::optional<GoogleAccountStatus>(GoogleAccountStatus::needsReauth)
                : std::nullopt;
        out.append({account.id, account.serviceUserEmail.value_or(account.serviceUserId),
                    std::nullopt, account.createdAt, status, account.enabledServices()});
    }
    return out;
}

QCoro::Task<bool> MicrosoftAccountsProvider::connect(QString providerId)
{
    co_return co_await m_manager.connect(providerId);
}

std::optional<ConnectFailure> MicrosoftAccountsProvider::connectFailure() const
{
    return m_manager.connections().lastFailure();
}

QCoro::Task<> MicrosoftAccountsProvider::disconnect(QString providerId, QUuid accountId)
{
    co_await m_manager.disableService(providerId, accountId);
}

QCoro::Task<> MicrosoftAccountsProvider::reconnect(QString providerId, QUuid accountId)
{
    QPointer<MicrosoftAuthManager> manager(&m_manager);
    if (co_await m_manager.connect(providerId) && manager)
        co_await m_manager.recheckRefusal(accountId);
}

void MicrosoftAccountsProvider::observeChanges(QObject* context, std::function<void()> onChange)
{
    QObject::connect(&m_manager, &MicrosoftAuthManager::refusalsChanged, context,
                     std::move(onChange), Qt::QueuedConnection);
}

} // namespace ovra
