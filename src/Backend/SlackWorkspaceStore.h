#pragma once

#include "SlackWorkspace.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace ovra {

/// What the cloud copy needs of the Slack integration's workspace and token store. None of
/// these throws; a write that did not happen returns false.
class SlackWorkspaceStore
{
public:
    virtual ~SlackWorkspaceStore() = default;

    virtual QList<SlackWorkspace> loadWorkspaces() const = 0;
    virtual std::optional<SlackWorkspace> workspace(const QString& teamId) const = 0;
    /// Inserts the workspace, or replaces the stored one with the same id.
    virtual bool saveWorkspace(const SlackWorkspace& workspace) = 0;
    virtual bool saveTokens(const SlackWorkspaceTokens& tokens) = 0;
    virtual std::optional<SlackWorkspaceTokens> tokens(const QUuid& workspaceId) const = 0;
    /// Removes the workspace and its token.
    virtual bool deleteWorkspace(const QUuid& id) = 0;
    /// Removes every workspace and token. Awaited, so that a sign-out's wipe turns no event loop
    /// of its own while the store answers.
    virtual QCoro::Task<> deleteAll() = 0;
};

} // namespace ovra
