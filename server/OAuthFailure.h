#pragma once

#include <QString>

namespace ovra::server {

/// Why a connection could not be made, as the app's callback carries it: a short reason code
/// ("access_denied", "invalid_state", "token_exchange_failed", ...) and a sentence for people.
struct OAuthFailure
{
    QString reason;
    QString details;
};

} // namespace ovra::server
