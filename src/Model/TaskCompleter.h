#pragma once

#include "Signal.h"

#include <QCoro/QCoroTask>

namespace ovra {

/// Completes an item's task in the service it came from (a Notion page, a reminder, a Todoist
/// task), so that marking it done here can close it there too.
class TaskCompleter
{
public:
    virtual ~TaskCompleter() = default;
    /// True when the service has the task marked complete; never throws.
    virtual QCoro::Task<bool> completeTask(Signal signal) = 0;
};

} // namespace ovra
