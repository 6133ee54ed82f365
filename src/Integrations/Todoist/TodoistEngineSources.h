#pragma once

#include "ServiceEngineSources.h"
#include "TodoistAccount.h"

namespace ovra {

class Clock;
class TodoistAuthManager;
class UserDefaults;

/// The Todoist accounts and sources as the engine's Todoist step sees them, named in health
/// keys by Todoist's user id.
class TodoistEngineSources : public ServiceEngineSources<TodoistAccount>
{
public:
    TodoistEngineSources(TodoistAuthManager& auth, UserDefaults& defaults, const Clock& clock);
};

} // namespace ovra
