#pragma once

#include "ServiceDescriptor.h"

namespace ovra {

/// Microsoft 365 as the app knows it: one connection that feeds two providers, Outlook and
/// Teams, built together.
class MicrosoftService
{
public:
    static ServiceDescriptor outlook();
    static ServiceDescriptor teams();
    /// The connection manager, its accounts for the list and the engine's sources.
    static ServiceInstance build(const ServiceContext& context);
};

} // namespace ovra
