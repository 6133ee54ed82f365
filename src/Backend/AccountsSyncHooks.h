#pragma once

#include "WipeResult.h"

#include <QCoro/QCoroTask>

namespace ovra {

/// What the cloud copy of connected accounts does when the session starts and ends. None of
/// these throw: failures are reported by the implementation itself.
class AccountsSyncHooks
{
public:
    virtual ~AccountsSyncHooks() = default;
    /// Pulls the user's connected accounts from the back end.
    virtual QCoro::Task<> syncFromCloud() = 0;
    /// Starts following the user's account rows on the realtime channel.
    virtual QCoro::Task<> startRealtimeSync() = 0;
    /// Lets the other providers reload their accounts for the signed-in user.
    virtual QCoro::Task<> reloadAfterSignIn() = 0;
    /// Wipes every provider's local account data (sign-out, after the session scope ended).
    /// Names what a step could not remove (a secret store or a database that refused): the
    /// wipe must run again.
    virtual QCoro::Task<WipeResult> clearLocalData() = 0;
    virtual QCoro::Task<> stopRealtimeSync() = 0;
};

} // namespace ovra
