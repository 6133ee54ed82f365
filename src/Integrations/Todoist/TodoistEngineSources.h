#pragma once

#include "AccountSourceFactory.h"

namespace ovra {

class Clock;
class TodoistAuthManager;
class UserDefaults;

/// The Todoist accounts and sources as the engine's Todoist step sees them: one source per
/// connection in the manager's order, named in health keys by Todoist's user id.
class TodoistEngineSources : public AccountSourceFactory
{
public:
    TodoistEngineSources(TodoistAuthManager& auth, UserDefaults& defaults, const Clock& clock);

    QCoro::Task<> ready() override;
    QList<SourceAccount> accounts() const override;
    /// A new source with its stored cache loaded; null when the account is gone.
    std::shared_ptr<SignalSourceProtocol> makeSource(const SourceAccount& account) override;

private:
    TodoistAuthManager& m_auth;
    UserDefaults& m_defaults;
    const Clock& m_clock;
};

} // namespace ovra
