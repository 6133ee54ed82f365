#pragma once

#include "ServiceDescriptor.h"

namespace ovra {

/// TickTick as the app knows it: its accounts' connections, their tasks as items.
class TickTickService
{
public:
    static ServiceDescriptor descriptor();
};

} // namespace ovra
