#include "RemindersTaskCompleter.h"

#include "AppleRemindersManager.h"

namespace ovra {

RemindersTaskCompleter::RemindersTaskCompleter(AppleRemindersManager& manager) : m_manager(manager)
{}

QCoro::Task<bool> RemindersTaskCompleter::completeTask(Signal signal)
{
    // A reminder signal carries the reminder's identifier as its id in the source.
    co_return co_await m_manager.completeReminder(signal.sourceId);
}

} // namespace ovra
