#pragma once

#include "AccountProviderManager.h"

namespace ovra {

class SlackAuthManager;

/// The connected Slack workspaces for the accounts list: the workspace's name, the user's
/// address when known, and a refused token as needing re-authorisation.
class SlackAccountsProvider : public AccountProviderManager
{
public:
    explicit SlackAccountsProvider(SlackAuthManager& manager);

    QList<ProviderAccount> accounts() const override;
    QCoro::Task<bool> connect(QString providerId) override;
    std::optional<ConnectFailure> connectFailure() const override;
    /// A null id removes every workspace.
    QCoro::Task<> disconnect(QString providerId, QUuid accountId) override;
    void observeChanges(QObject* context, std::function<void()> onChange) override;

private:
    SlackAuthManager& m_manager;
};

} // namespace ovra
