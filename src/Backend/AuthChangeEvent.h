#pragma once

#include "SupabaseSession.h"

#include <QString>
#include <optional>

namespace ovra {

/// What happened to the signed-in session, in the order the auth service reports it.
enum class AuthChangeEvent
{
    /// The session restored from storage (or none); always the first event a listener gets.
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
};

} // namespace ovra
