#pragma once

#include <QString>

namespace ovra::server {

/// Who sent a request: a signed-in user (from a verified access token) or the anon key alone.
struct Caller
{
    /// Lower-case UUID text of the user; empty for the anon role.
    QString userId;
    QString email;
    QString sessionId;

    bool isUser() const { return !userId.isEmpty(); }
};

} // namespace ovra::server
