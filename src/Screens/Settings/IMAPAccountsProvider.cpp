#include "IMAPAccountsProvider.h"

#include "IMAPAccountManager.h"

namespace ovra {
namespace {

std::optional<GoogleAccountStatus> ownStatus(IMAPAccountStatus status)
{
    switch (status) {
    case IMAPAccountStatus::ok:
        return GoogleAccountStatus::ok;
    case IMAPAccountStatus::needsReauth:
        return GoogleAccountStatus::needsReauth;
    case IMAPAccountStatus::error:
        return GoogleAccountStatus::error;
    case IMAPAccountStatus::disabled:
        break;
    }
    return std::nullopt;
}

} // namespace

IMAPAccountsProvider::IMAPAccountsProvider(IMAPAccountManager& manager) : m_manager(manager) {}

QList<ProviderAccount> IMAPAccountsProvider::accounts() const
{
    QList<ProviderAccount> out;
    for (const IMAPAccount& account : m_manager.accounts())
        out.append({account.id,
                    account.email,
                    std::nullopt,
                    account.createdAt,
                    ownStatus(account.status),
                    {}});
    return out;
}

QCoro::Task<bool> IMAPAccountsProvider::connect(QString)
{
    co_return false;
}

QCoro::Task<> IMAPAccountsProvider::disconnect(QString, QUuid accountId)
{
    co_await m_manager.removeAccount(accountId);
}

void IMAPAccountsProvider::observeChanges(QObject* context, std::function<void()> onChange)
{
    QObject::connect(&m_manager, &IMAPAccountManager::accountsChanged, context, std::move(onChange),
                     Qt::QueuedConnection);
}

} // namespace ovra
