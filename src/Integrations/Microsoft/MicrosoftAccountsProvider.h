#pragma once

#include "AccountProviderManager.h"

namespace ovra {

class MicrosoftAuthManager;

/// The Microsoft 365 connections for the accounts list: one account serves "outlook" and
/// "teams"; removing a row switches only its service off.
class MicrosoftAccountsProvider : public AccountProviderManager
{
public:
    explicit MicrosoftAccountsProvider(MicrosoftAuthManager& manager);

    QList<ProviderAccount> accounts() const override;
    QCoro::Task<bool> connect(QString providerId) override;
    std::optional<ConnectFailure> connectFailure() const override;
    QCoro::Task<> disconnect(QString providerId, QUuid accountId) override;
    /// Connects the service again; the row stops needing it once it holds another token.
    QCoro::Task<> reconnect(QString providerId, QUuid accountId) override;
    /// A refused or replaced token posts no event.
    void observeChanges(QObject* context, std::function<void()> onChange) override;

private:
    MicrosoftAuthManager& m_manager;
};

} // namespace ovra
