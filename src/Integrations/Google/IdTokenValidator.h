#pragma once

#include "IdTokenClaims.h"

#include <QString>
#include <optional>

namespace ovra {

class Clock;
class GoogleAuthConfig;

/// Checks the id_token of a code exchange: issuer, audience, authorised party, nonce and the
/// times, with 60 s of leeway. Its signature is not checked: it came straight from Google's
/// token endpoint over TLS.
class IdTokenValidator
{
public:
    IdTokenValidator(const GoogleAuthConfig& config, const Clock& clock);

    /// The token's claims. Throws OAuthError (invalidIdToken, invalidIssuer, invalidAudience,
    /// nonceMismatch, idTokenExpired) or DecodeError. With `expectedNonce` the token must carry
    /// that very nonce.
    IdTokenClaims validate(const QString& idToken,
                           const std::optional<QString>& expectedNonce) const;

private:
    const GoogleAuthConfig& m_config;
    const Clock& m_clock;
};

} // namespace ovra
