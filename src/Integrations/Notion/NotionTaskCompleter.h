#pragma once

#include "TaskCompleter.h"

namespace ovra {

class NotionAuthManager;

/// Marks a Notion item's page done in its workspace; the item's accountId is the row id.
class NotionTaskCompleter : public TaskCompleter
{
public:
    explicit NotionTaskCompleter(NotionAuthManager& auth);

    /// False when the item names no connected workspace or Notion did not take the change.
    QCoro::Task<bool> completeTask(Signal signal) override;

private:
    NotionAuthManager& m_auth;
};

} // namespace ovra
