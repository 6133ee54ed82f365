#pragma once

#include "ServiceDescriptor.h"

namespace ovra {

/// Google as the app knows it: the accounts signed in with, their calendars and mail.
class GoogleService
{
public:
    static ServiceDescriptor descriptor();
};

} // namespace ovra
