#include "JwtCodec.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <openssl/crypto.h>

namespace ovra::server {

namespace {
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray encodePart(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toBase64(kBase64Url);
}

std::optional<QJsonObject> decodePart(const QByteArray& part)
{
    auto decoded =
        QByteArray::fromBase64Encoding(part, kBase64Url | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*decoded);
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}
} // namespace

JwtCodec::JwtCodec(QByteArray secret) : m_secret(std::move(secret)) {}

QByteArray JwtCodec::mac(const QByteArray& signingInput) const
{
    return QMessageAuthenticationCode::hash(signingInput, m_secret, QCryptographicHash::Sha256);
}

QString JwtCodec::sign(const QJsonObject& claims) const
{
    const QByteArray input =
        encodePart(QJsonObject{{"alg", "HS256"}, {"typ", "JWT"}}) + '.' + encodePart(claims);
    return QString::fromLatin1(input + '.' + mac(input).toBase64(kBase64Url));
}

JwtCodec::Verified JwtCodec::verify(const QString& token, const QDateTime& now) const
{
    const QList<QByteArray> parts = token.toLatin1().split('.');
    if (parts.size() != 3)
        return {std::nullopt, Failure::Malformed};
    const auto header = decodePart(parts[0]);
    const auto claims = decodePart(parts[1]);
    auto signature = QByteArray::fromBase64Encoding(
        parts[2], kBase64Url | QByteArray::AbortOnBase64DecodingErrors);
    if (!header || !claims || !signature)
        return {std::nullopt, Failure::Malformed};
    // Only HS256: "none" or an algorithm swap must never pass.
    if (header->value("alg").toString() != QLatin1String("HS256"))
        return {std::nullopt, Failure::BadSignature};
    const QByteArray expected = mac(parts[0] + '.' + parts[1]);
    if ((*signature).size() != expected.size() ||
        CRYPTO_memcmp((*signature).constData(), expected.constData(), size_t(expected.size())) != 0)
        return {std::nullopt, Failure::BadSignature};
    const QJsonValue exp = claims->value("exp");
    // Compared as doubles: converting an "exp" of 2^63 or more to an integer is undefined.
    if (!exp.isUndefined() && (!exp.isDouble() || exp.toDouble() <= double(now.toSecsSinceEpoch())))
        return {std::nullopt, Failure::Expired};
    return {claims, Failure::None};
}

} // namespace ovra::server
