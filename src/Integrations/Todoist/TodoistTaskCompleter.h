#pragma once

#include "TaskCompleter.h"

namespace ovra {

class TodoistAuthManager;

/// Closes a Todoist item's task in its account: the account whose row id the item carries,
/// else the one of the Todoist user its key names.
class TodoistTaskCompleter : public TaskCompleter
{
public:
    explicit TodoistTaskCompleter(TodoistAuthManager& auth);

    /// False when the item names no connected account or Todoist did not close the task.
    QCoro::Task<bool> completeTask(Signal signal) override;

private:
    TodoistAuthManager& m_auth;
};

} // namespace ovra
