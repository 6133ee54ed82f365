#pragma once

#include <QCoro/QCoroTask>

namespace ovra {

/// What the streak sync does when the session starts and ends. Neither throws.
class StreakSyncHooks
{
public:
    virtual ~StreakSyncHooks() = default;
    /// Fetches the signed-in user's streak.
    virtual QCoro::Task<> fetchStreak() = 0;
    /// Forgets the cloud streak, the initial-fetch mark and the last error (sign-out).
    virtual void resetForSignOut() = 0;
};

} // namespace ovra
