#pragma once

#include "TaskCompleter.h"

namespace ovra {

class AppleRemindersManager;

/// Completes a reminder item in the reminder list it came from.
class RemindersTaskCompleter : public TaskCompleter
{
public:
    explicit RemindersTaskCompleter(AppleRemindersManager& manager);

    QCoro::Task<bool> completeTask(Signal signal) override;

private:
    AppleRemindersManager& m_manager;
};

} // namespace ovra
