#pragma once

#include "SlackWorkspace.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace ovra {

/// What the cloud copy needs of the Slack integration's workspace and token store. None of
/// these throws; a write that did not happen returns false. The writes are awaited: the store
/// may take its time, and other work runs meanwhile, never inside them. A wipe (deleteAll)
/// that starts while a write runs wins: the write stores nothing after that, and what it
/// stored before goes with the wipe.
class SlackWorkspaceStore
{
public:
    virtual ~SlackWorkspaceStore() = default;

    virtual QList<SlackWorkspace> loadWorkspaces() const = 0;
    virtual std::optional<SlackWorkspace> workspace(const QString& teamId) const = 0;
    /// Inserts the workspace, or replaces the stored one with the same id.
    virtual QCoro::Task<bool> saveWorkspace(SlackWorkspace workspace) = 0;
    virtual QCoro::Task<bool> saveTokens(SlackWorkspaceTokens tokens) = 0;
    virtual std::optional<SlackWorkspaceTokens> tokens(const QUuid& workspaceId) const = 0;
    /// Removes the workspace and its token.
    virtual QCoro::Task<bool> deleteWorkspace(QUuid id) = 0;
    /// Removes every workspace and token (sign-out); false when the store refused.
    virtual QCoro::Task<bool> deleteAll() = 0;
};

} // namespace ovra
