#include "TokenEncryption.h"

#include "Config.h"
#include "Crypto.h"
#include "Log.h"

#include <QStringDecoder>

namespace ovra {
namespace {

const QString kComponent = QStringLiteral("TokenEncryption");

const char* describe(TokenEncryption::EncryptionError::Kind kind)
{
    using Kind = TokenEncryption::EncryptionError::Kind;
    switch (kind) {
    case Kind::invalidKey:
        return "Invalid encryption key";
    case Kind::encryptionFailed:
        return "Failed to encrypt token";
    case Kind::decryptionFailed:
        return "Failed to decrypt token";
    case Kind::invalidData:
        return "Invalid encrypted data format";
    }
    return "";
}

/// Strict standard Base64: padded, no line breaks, no character outside the alphabet.
std::optional<QByteArray> decodeBase64(const QString& text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    const auto result =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

} // namespace

TokenEncryption::EncryptionError::EncryptionError(Kind kind)
    : Error(kind == Kind::encryptionFailed ? ErrorKind::Internal
            : kind == Kind::invalidKey     ? ErrorKind::Invalid
                                           : ErrorKind::Decode,
            QString::fromLatin1(describe(kind))),
      m_kind(kind)
{}

TokenEncryption::Parameters TokenEncryption::Parameters::defaults()
{
    return {QStringLiteral("vfkd-secret-wrappings-v2"), QStringLiteral("vreq-hmpo"),
            QStringLiteral("sealkit-material")};
}

TokenEncryption::Parameters TokenEncryption::Parameters::fromConfig()
{
    const Parameters fallback = defaults();
    return {Config::value(QStringLiteral("TOKEN_ENCRYPTION_KEY_LABEL")).value_or(fallback.keyLabel),
            Config::value(QStringLiteral("TOKEN_ENCRYPTION_SALT")).value_or(fallback.salt),
            Config::value(QStringLiteral("TOKEN_ENCRYPTION_INFO")).value_or(fallback.info)};
}

TokenEncryption::TokenEncryption(Parameters parameters) : m_parameters(std::move(parameters)) {}

QByteArray TokenEncryption::deriveKey(const QString& userId) const
{
    try {
        const QByteArray material =
            Crypto::sha256((userId + QLatin1Char(':') + m_parameters.keyLabel).toUtf8());
        return Crypto::hkdfSha256(material, m_parameters.salt.toUtf8(), m_parameters.info.toUtf8(),
                                  Crypto::kAesKeySize);
    } catch (const CryptoError&) {
        throw EncryptionError(EncryptionError::Kind::invalidKey);
    }
}

QString TokenEncryption::encrypt(const QString& plaintext, const QString& userId) const
{
    const QByteArray key = deriveKey(userId);
    try {
        return QString::fromLatin1(Crypto::seal(key, plaintext.toUtf8()).toBase64());
    } catch (const CryptoError& e) {
        log::error(kComponent, QStringLiteral("Encryption failed: ") + e.what());
        throw EncryptionError(EncryptionError::Kind::encryptionFailed);
    }
}

QString TokenEncryption::decrypt(const QString& encrypted, const QString& userId) const
{
    const auto box = decodeBase64(encrypted);
    if (!box)
        throw EncryptionError(EncryptionError::Kind::invalidData);
    const QByteArray key = deriveKey(userId);
    QString reason;
    try {
        const QByteArray opened = Crypto::open(key, *box);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(opened);
        if (!utf8.hasError())
            return text;
        reason = QStringLiteral("the decrypted bytes are not UTF-8 text");
    } catch (const CryptoError& e) {
        reason = QString::fromUtf8(e.what());
    }
    log::error(kComponent, QStringLiteral("Decryption failed: ") + reason);
    throw EncryptionError(EncryptionError::Kind::decryptionFailed);
}

} // namespace ovra
