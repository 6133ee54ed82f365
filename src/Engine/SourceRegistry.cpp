#include "SourceRegistry.h"

namespace ovra {

void SourceRegistry::setAccountFactory(SyncProvider provider,
                                       std::shared_ptr<AccountSourceFactory> factory)
{
    m_accounts[provider] = std::move(factory);
}

void SourceRegistry::setLocalFactory(LocalSourceKind kind,
                                     std::shared_ptr<LocalSourceFactory> factory)
{
    m_locals[kind] = std::move(factory);
}

void SourceRegistry::setStreakRecorder(std::shared_ptr<StreakRecorder> recorder)
{
    m_streakRecorder = std::move(recorder);
}

std::shared_ptr<AccountSourceFactory> SourceRegistry::accountFactory(SyncProvider provider) const
{
    const auto it = m_accounts.find(provider);
    return it == m_accounts.end() ? nullptr : it->second;
}

std::shared_ptr<LocalSourceFactory> SourceRegistry::localFactory(LocalSourceKind kind) const
{
    const auto it = m_locals.find(kind);
    return it == m_locals.end() ? nullptr : it->second;
}

QList<SourceAccount> SourceRegistry::accounts(SyncProvider provider) const
{
    const std::shared_ptr<AccountSourceFactory> factory = accountFactory(provider);
    return factory ? factory->accounts() : QList<SourceAccount>{};
}

QList<SourceAccount> SourceRegistry::enabledAccounts(SyncProvider provider) const
{
    QList<SourceAccount> enabled = accounts(provider);
    enabled.removeIf([](const SourceAccount& account) { return !account.isEnabled; });
    return enabled;
}

} // namespace ovra
