#pragma once

#include <QByteArray>
#include <QString>

namespace ovra {

/// A Proof Key for Code Exchange pair with the "S256" method (RFC 7636).
struct PKCEChallenge
{
    QString verifier;
    QString challenge;
    QString method;

    /// A fresh random verifier with its challenge. Throws CryptoError when the system has no
    /// secure random source.
    static PKCEChallenge generate();
    /// BASE64URL(SHA256(verifier)) without padding (RFC 7636 section 4.2).
    static QString challengeFor(const QString& verifier);
    /// 32 secure random bytes in base64url without padding: 43 characters. Throws CryptoError.
    static QString randomString();
};

} // namespace ovra
