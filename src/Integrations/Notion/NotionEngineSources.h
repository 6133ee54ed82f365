#pragma once

#include "AccountSourceFactory.h"

namespace ovra {

class Clock;
class NotionAuthManager;
class UserDefaults;

/// The Notion workspaces and sources as the engine's Notion step sees them: one source per
/// connection in the manager's order, named in health keys by Notion's workspace id.
class NotionEngineSources : public AccountSourceFactory
{
public:
    NotionEngineSources(NotionAuthManager& auth, UserDefaults& defaults, const Clock& clock);

    QCoro::Task<> ready() override;
    QList<SourceAccount> accounts() const override;
    /// A new source with its stored cache loaded; null when the workspace is gone.
    std::shared_ptr<SignalSourceProtocol> makeSource(const SourceAccount& account) override;

private:
    NotionAuthManager& m_auth;
    UserDefaults& m_defaults;
    const Clock& m_clock;
};

} // namespace ovra
