#pragma once

#include "SupabaseSession.h"

#include <QString>
#include <optional>

namespace ovra {

/// What happened to the signed-in session, in the order the auth service reports it.
enum class AuthChangeEvent
{
    /// The session restored from storage (or none); always the first event a listener gets, and
    /// again once a stored session that could not be read is read after all.
    InitialSession,
    SignedIn,
    SignedOut,
    TokenRefreshed,
    UserUpdated,
};

/// The event's name as it appears in log lines ("initialSession", "signedIn", ...).
QString authChangeEventName(AuthChangeEvent event);

/// One entry of the auth state stream.
struct AuthStateChange
{
    AuthChangeEvent event;
    std::optional<SupabaseSession> session;
    /// No session because the secret store refused to read it: whether anyone is signed in is
    /// not known.
    bool storeUnreadable = false;
};

} // namespace ovra
