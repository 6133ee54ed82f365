#pragma once

#include "AccountSourceFactory.h"
#include "LocalSourceFactory.h"
#include "LocalSourceKind.h"
#include "StreakRecorder.h"
#include "SyncProvider.h"

#include <map>
#include <memory>

namespace ovra {

/// Where the engine finds the integrations at every sync step. Integrations register
/// themselves from their own folders; what is not registered has no accounts.
class SourceRegistry
{
public:
    void setAccountFactory(SyncProvider provider, std::shared_ptr<AccountSourceFactory> factory);
    void setLocalFactory(LocalSourceKind kind, std::shared_ptr<LocalSourceFactory> factory);
    void setStreakRecorder(std::shared_ptr<StreakRecorder> recorder);

    /// Null when the provider is not registered. Shared, so a caller that waits keeps the
    /// entry alive even when it is replaced meanwhile.
    std::shared_ptr<AccountSourceFactory> accountFactory(SyncProvider provider) const;
    std::shared_ptr<LocalSourceFactory> localFactory(LocalSourceKind kind) const;
    std::shared_ptr<StreakRecorder> streakRecorder() const { return m_streakRecorder; }

    /// The provider's accounts; empty when it is not registered.
    QList<SourceAccount> accounts(SyncProvider provider) const;
    QList<SourceAccount> enabledAccounts(SyncProvider provider) const;

private:
    std::map<SyncProvider, std::shared_ptr<AccountSourceFactory>> m_accounts;
    std::map<LocalSourceKind, std::shared_ptr<LocalSourceFactory>> m_locals;
    std::shared_ptr<StreakRecorder> m_streakRecorder;
};

} // namespace ovra
