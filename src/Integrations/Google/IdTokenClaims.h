#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace ovra {

/// The claims of an OpenID Connect id_token's payload that sign-in reads.
struct IdTokenClaims
{
    QString sub;
    std::optional<QString> email;
    std::optional<QString> name;
    std::optional<QString> picture;
    std::optional<bool> emailVerified;
    std::optional<QString> iss;
    /// A list of audiences is not accepted.
    std::optional<QString> aud;
    std::optional<QString> azp;
    std::optional<QString> nonce;
    /// Seconds since 1970.
    std::optional<qint64> exp;
    std::optional<qint64> iat;

    /// Throws DecodeError.
    static IdTokenClaims fromJson(const QByteArray& json);
};

} // namespace ovra
