#pragma once

#include "Error.h"

namespace ovra {

/// A cloud call on the IMAP connections that cannot run.
class IMAPSyncError : public Error
{
public:
    static IMAPSyncError notAuthenticated()
    {
        return IMAPSyncError(ErrorKind::Auth, QStringLiteral("Not signed in to cloud account"));
    }

private:
    using Error::Error;
};

} // namespace ovra
