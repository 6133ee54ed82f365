#pragma once

#include "ServiceDescriptor.h"

namespace ovra {

/// Mail over IMAP as the app knows it: mailboxes added in its own wizard.
class IMAPService
{
public:
    static ServiceDescriptor descriptor();
};

} // namespace ovra
