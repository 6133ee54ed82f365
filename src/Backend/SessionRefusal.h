#pragma once

namespace ovra {

class Error;

/// The one answer that ends a session: the auth service itself refused it, known by its own
/// error code (the refresh token revoked, reused or unknown, the session expired or gone, the
/// user removed or banned). A 401 or 403 of whatever stands in front of the service (a gateway,
/// a firewall's challenge page, a proxy), no answer, a timeout or a failure of the service ends
/// nothing: the session is tried again later.
bool refusesSession(const Error& error);

} // namespace ovra
