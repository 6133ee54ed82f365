#pragma once

#include "AccountSourceFactory.h"

namespace ovra {

class Clock;
class TickTickAuthManager;
class UserDefaults;

/// The TickTick accounts and sources as the engine's TickTick step sees them: one source per
/// connection in the manager's order, named in health keys by TickTick's user id.
class TickTickEngineSources : public AccountSourceFactory
{
public:
    TickTickEngineSources(TickTickAuthManager& auth, UserDefaults& defaults, const Clock& clock);

    QCoro::Task<> ready() override;
    QList<SourceAccount> accounts() const override;
    /// A new source with its stored cache loaded; null when the account is gone.
    std::shared_ptr<SignalSourceProtocol> makeSource(const SourceAccount& account) override;

private:
    TickTickAuthManager& m_auth;
    UserDefaults& m_defaults;
    const Clock& m_clock;
};

} // namespace ovra
