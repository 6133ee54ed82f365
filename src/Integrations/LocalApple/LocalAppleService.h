#pragma once

#include "ServiceDescriptor.h"

namespace ovra {

/// This machine's reminders and calendar as the app knows them: one row each while connected.
class LocalAppleService
{
public:
    static ServiceDescriptor reminders();
    static ServiceDescriptor calendar();
};

} // namespace ovra
