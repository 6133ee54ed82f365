#pragma once

#include "ServiceDescriptor.h"

namespace ovra {

/// Linear as the app knows it: its organizations' connections, their issues as items.
class LinearService
{
public:
    static ServiceDescriptor descriptor();
};

} // namespace ovra
