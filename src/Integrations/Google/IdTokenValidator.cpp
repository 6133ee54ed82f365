#include "IdTokenValidator.h"

#include "Clock.h"
#include "GoogleAuthConfig.h"
#include "Log.h"
#include "OAuthError.h"

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("GoogleAuth");
constexpr qint64 kLeewaySeconds = 60;

QString orNil(const std::optional<QString>& value)
{
    return value.value_or(QStringLiteral("nil"));
}

OAuthError failure(OAuthError::Case c, const QString& line)
{
    log::error(kComponent, line);
    return OAuthError::make(c);
}

} // namespace

IdTokenValidator::IdTokenValidator(const GoogleAuthConfig& config, const Clock& clock)
    : m_config(config), m_clock(clock)
{}

IdTokenClaims IdTokenValidator::validate(const QString& idToken,
                                         const std::optional<QString>& expectedNonce) const
{
    using C = OAuthError::Case;
    const QStringList pieces = idToken.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        throw OAuthError::make(C::invalidIdToken);
    const auto payload = QByteArray::fromBase64Encoding(
        pieces[1].toLatin1(),
        QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!payload)
        throw OAuthError::make(C::invalidIdToken);
    const IdTokenClaims claims = IdTokenClaims::fromJson(*payload);

    if (claims.iss != u"accounts.google.com" && claims.iss != u"https://accounts.google.com")
        throw failure(C::invalidIssuer,
                      QStringLiteral("Invalid issuer in id_token: ") + orNil(claims.iss));
    const QString clientID = m_config.clientID();
    if (claims.aud != clientID) {
        throw failure(C::invalidAudience,
                      QStringLiteral("Invalid audience in id_token: %1, expected: %2")
                          .arg(orNil(claims.aud), clientID));
    }
    if (claims.azp && *claims.azp != clientID) {
        throw failure(
            C::invalidAudience,
            QStringLiteral("Invalid azp in id_token: %1, expected: %2").arg(*claims.azp, clientID));
    }
    // A token without the nonce we sent could be one issued for another request.
    if (expectedNonce && claims.nonce != expectedNonce)
        throw failure(C::nonceMismatch, QStringLiteral("Nonce mismatch in id_token"));
    const qint64 now = m_clock.now().toSecsSinceEpoch();
    if (claims.exp && *claims.exp + kLeewaySeconds < now) {
        throw failure(
            C::idTokenExpired,
            QStringLiteral("ID token expired at ") +
                QDateTime::fromSecsSinceEpoch(*claims.exp, Qt::UTC).toString(Qt::ISODate));
    }
    if (claims.iat && *claims.iat - kLeewaySeconds > now) {
        throw failure(
            C::invalidIdToken,
            QStringLiteral("ID token issued in the future: ") +
                QDateTime::fromSecsSinceEpoch(*claims.iat, Qt::UTC).toString(Qt::ISODate));
    }
    return claims;
}

} // namespace ovra
