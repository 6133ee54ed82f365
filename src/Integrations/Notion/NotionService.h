#pragma once

#include "ServiceDescriptor.h"

namespace ovra {

/// Notion as the app knows it: its workspaces' connections, their task pages as items.
class NotionService
{
public:
    static ServiceDescriptor descriptor();
    /// The connection manager, its workspaces for the list, the engine's sources and the
    /// completion of its pages.
    static ServiceInstance build(const ServiceContext& context);
};

} // namespace ovra
