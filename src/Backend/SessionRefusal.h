#pragma once

#include <QByteArray>

namespace ovra {

class Error;

/// The one answer that ends a session: the auth service itself refused it, known by its own
/// error code (the refresh token revoked, reused or unknown, the session expired or gone, the
/// user removed or banned). A 401 or 403 of whatever stands in front of the service (a gateway,
/// a firewall's challenge page, a proxy), no answer, a timeout or a failure of the service ends
/// nothing: the session is tried again later.
bool refusesSession(const Error& error);

/// A call refused for its access token, worth one renewal of the session (whose answer tells,
/// by refusesSession(), whether the session itself has ended): a 401 or 403 of the back end
/// (`session_not_found` for a session that ended) or of whatever stands in front of it, and a
/// realtime join refused for its token. Not the functions' 401 that is a provider's refusal of a
/// connection (`invalid_grant`), nor the table service's refusal of a row by row-level security
/// (`42501`), nor any other refusal or failure.
bool refusesAccessToken(const Error& error);
/// The same for an HTTP answer of the back end.
bool refusesAccessToken(int status, const QByteArray& body);

} // namespace ovra
