#pragma once

namespace ovra {

struct UserNotificationResponse;

/// Receives the user's responses to delivered notifications; the centre holds one at a time
/// and does not own it.
class UserNotificationCenterDelegate
{
public:
    virtual ~UserNotificationCenterDelegate() = default;
    virtual void didReceive(const UserNotificationResponse& response) = 0;
};

} // namespace ovra
