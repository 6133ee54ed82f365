#pragma once

#include "AccountSourceFactory.h"

namespace ovra {

class Clock;
class LinearAuthManager;
class UserDefaults;

/// The Linear organizations and sources as the engine's Linear step sees them: one source per
/// connection in the manager's order, named in health keys by Linear's organization id.
class LinearEngineSources : public AccountSourceFactory
{
public:
    LinearEngineSources(LinearAuthManager& auth, UserDefaults& defaults, const Clock& clock);

    QCoro::Task<> ready() override;
    QList<SourceAccount> accounts() const override;
    /// A new source with its stored cache loaded; null when the organization is gone.
    std::shared_ptr<SignalSourceProtocol> makeSource(const SourceAccount& account) override;

private:
    LinearAuthManager& m_auth;
    UserDefaults& m_defaults;
    const Clock& m_clock;
};

} // namespace ovra
