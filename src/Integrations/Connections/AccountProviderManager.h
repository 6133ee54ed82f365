#pragma once

#include "ConnectFailure.h"
#include "ProviderAccount.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <functional>

class QObject;

namespace ovra {

/// What the accounts list needs of one provider's manager: its accounts, connecting one and
/// removing one. Managers announce changes of their list on the NotificationCenter.
class AccountProviderManager
{
public:
    virtual ~AccountProviderManager() = default;

    /// The manager's accounts in its own order; a local source lists one while connected.
    virtual QList<ProviderAccount> accounts() const = 0;
    /// Runs the connect flow for `providerId` (one manager may serve two, as Microsoft's
    /// does); true only when an account was connected or access was granted.
    virtual QCoro::Task<bool> connect(QString providerId) = 0;
    /// Why the last connect (or reconnect) ended without connecting; none after a success, a
    /// connect called off, or a permission the user declined.
    virtual std::optional<ConnectFailure> connectFailure() const { return std::nullopt; }
    /// Removes the account; of an account serving two providers, only `providerId`'s part.
    /// A local source ignores `accountId`.
    virtual QCoro::Task<> disconnect(QString providerId, QUuid accountId) = 0;
    /// Signs in again to an account whose credential was refused. By default the connect
    /// flow, which stores the new credential over the old one of the same account.
    virtual QCoro::Task<> reconnect(QString providerId, QUuid /*accountId*/)
    {
        co_await connect(providerId);
    }
    /// Calls `onChange` in `context`'s thread, after the change, whenever the list changes
    /// without an event on the NotificationCenter. Managers that announce every change there
    /// need nothing more.
    virtual void observeChanges(QObject* /*context*/, std::function<void()> /*onChange*/) {}
};

} // namespace ovra
