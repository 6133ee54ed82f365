#pragma once

#include "AccountProviderManager.h"

namespace ovra {

class IMAPAccountManager;

/// The IMAP mailboxes for the accounts list. They are added by the connection wizard, which
/// the list opens itself, so `connect()` connects nothing.
class IMAPAccountsProvider : public AccountProviderManager
{
public:
    explicit IMAPAccountsProvider(IMAPAccountManager& manager);

    QList<ProviderAccount> accounts() const override;
    QCoro::Task<bool> connect(QString providerId) override;
    QCoro::Task<> disconnect(QString providerId, QUuid accountId) override;
    /// A refused password posts no event.
    void observeChanges(QObject* context, std::function<void()> onChange) override;

private:
    IMAPAccountManager& m_manager;
};

} // namespace ovra
