#include "FuzzTarget.h"

#include <QTimeZone>

#include "JwtCodec.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>

namespace ovra::fuzz {
namespace {

const QByteArray kSecret = QByteArrayLiteral("fuzz-secret-of-at-least-thirty-two-bytes");
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'790'000'000, Qt::UTC);
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// A token whose header and claims are the given bytes, signed with the server's secret: what
// reaches the claim checks once a signature is right.
QString signedToken(QByteArrayView header, QByteArrayView claims)
{
    const QByteArray input =
        header.toByteArray().toBase64(kBase64Url) + '.' + claims.toByteArray().toBase64(kBase64Url);
    const QByteArray mac =
        QMessageAuthenticationCode::hash(input, kSecret, QCryptographicHash::Sha256);
    return QString::fromLatin1(input + '.' + mac.toBase64(kBase64Url));
}

} // namespace

// Input: a bearer token as sent; or, after a leading "\n", a header and claims (split at the
// next line end) that are signed first.
void fuzzJwt(QByteArrayView input)
{
    using server::JwtCodec;
    const JwtCodec codec(kSecret);
    if (!input.startsWith('\n')) {
        const auto verified = codec.verify(QString::fromUtf8(input), kNow);
        require(verified.claims.has_value() == (verified.failure == JwtCodec::Failure::None),
                "claims come only with a token that passed");
        return;
    }
    const QByteArrayView rest = input.sliced(1);
    const qsizetype split = rest.indexOf('\n');
    const QByteArrayView header =
        split < 0 ? QByteArrayView("{\"alg\":\"HS256\"}") : rest.first(split);
    const QByteArrayView claims = split < 0 ? rest : rest.sliced(split + 1);
    const auto verified = codec.verify(signedToken(header, claims), kNow);
    if (verified.claims) {
        require(QJsonDocument::fromJson(header.toByteArray()).object().value("alg") == "HS256",
                "only HS256 tokens pass");
        require(QJsonDocument(*verified.claims) == QJsonDocument::fromJson(claims.toByteArray()),
                "the claims are the ones signed");
        // What the server signs itself passes again.
        const auto again = codec.verify(codec.sign(*verified.claims), kNow);
        require(again.claims == verified.claims, "a token the server signed passes");
    }
}

} // namespace ovra::fuzz
