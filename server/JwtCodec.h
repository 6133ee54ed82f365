#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <optional>

namespace ovra::server {

/// Signs and checks HS256 JSON Web Tokens (RFC 7519) with one shared secret.
class JwtCodec
{
public:
    explicit JwtCodec(QByteArray secret);

    enum class Failure
    {
        None,
        Malformed,
        BadSignature,
        Expired
    };

    struct Verified
    {
        std::optional<QJsonObject> claims;
        Failure failure = Failure::None;
    };

    QString sign(const QJsonObject& claims) const;
    /// Checks algorithm, signature and "exp" (when present) against `now`.
    Verified verify(const QString& token, const QDateTime& now) const;

private:
    QByteArray mac(const QByteArray& signingInput) const;

    QByteArray m_secret;
};

} // namespace ovra::server
