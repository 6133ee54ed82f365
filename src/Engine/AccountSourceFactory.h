#pragma once

#include "SignalSourceProtocol.h"
#include "SourceAccount.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <memory>

namespace ovra {

/// What an integration with accounts offers the engine: its account list and one source per
/// account. An integration that is not registered simply has no accounts.
class AccountSourceFactory
{
public:
    virtual ~AccountSourceFactory() = default;

    /// Returns once the account list can be read: a list still loading after start or sign-in
    /// is waited for, so the first sync does not skip its accounts.
    virtual QCoro::Task<> ready() { co_return; }
    /// Every connected account, enabled or not, in the integration's order.
    virtual QList<SourceAccount> accounts() const = 0;
    /// A new source for `account`, its stored cache loaded; made anew at every sync.
    virtual std::shared_ptr<SignalSourceProtocol> makeSource(const SourceAccount& account) = 0;
};

} // namespace ovra
