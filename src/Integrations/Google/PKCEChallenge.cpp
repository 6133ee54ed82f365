#include "PKCEChallenge.h"

#include "Crypto.h"

namespace ovra {
namespace {

QString base64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

PKCEChallenge PKCEChallenge::generate()
{
    const QString verifier = randomString();
    return {verifier, challengeFor(verifier), QStringLiteral("S256")};
}

QString PKCEChallenge::challengeFor(const QString& verifier)
{
    return base64Url(Crypto::sha256(verifier.toUtf8()));
}

QString PKCEChallenge::randomString()
{
    // randomBytes throws when the generator fails, so a weak value is never sent.
    return base64Url(Crypto::randomBytes(32));
}

} // namespace ovra
