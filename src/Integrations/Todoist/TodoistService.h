#pragma once

#include "ServiceDescriptor.h"

namespace ovra {

/// Todoist as the app knows it: its accounts' connections, their tasks as items.
class TodoistService
{
public:
    static ServiceDescriptor descriptor();
};

} // namespace ovra
