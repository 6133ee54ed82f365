#include "TokenEncryption.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

using ovra::TokenEncryption;
using Kind = TokenEncryption::EncryptionError::Kind;

namespace {

const QString kUser = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
// Sealed outside this code base (Python's hashlib and the cryptography package's HKDF and
// AESGCM) with the default parameters, for kUser, under the nonce 00 01 .. 0b.
const QString kVector =
    QStringLiteral("AAECAwQFBgcICQoLAurQTjb+yb3xlswx5QH1wnzbymAZwPYtiSktD8pCM0o=");
const QString kVectorPlaintext = QString::fromUtf8("ya29.tökén-✓");

std::optional<Kind> failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const TokenEncryption::EncryptionError& e) {
        return e.kind();
    }
    return std::nullopt;
}

TEST(TokenEncryption, ReadsTheKnownVectorAndRoundTripsEveryText)
{
    const TokenEncryption crypto(TokenEncryption::Parameters::defaults());
    EXPECT_EQ(crypto.decrypt(kVector, kUser), kVectorPlaintext);

    for (const QString& plain :
         {QString(), QStringLiteral("1//0gAbc-refresh"), QString::fromUtf8("pässwörd 🔑 日本")}) {
        const QString first = crypto.encrypt(plain, kUser);
        const QString second = crypto.encrypt(plain, kUser);
        const int boxSize = 28 + int(plain.toUtf8().size());
        EXPECT_EQ(first.size(), 4 * ((boxSize + 2) / 3));
        EXPECT_NE(first.left(16), second.left(16)) << "the nonce must be fresh";
        EXPECT_EQ(crypto.decrypt(first, kUser), plain);
        EXPECT_EQ(crypto.decrypt(second, kUser), plain);
    }
    EXPECT_EQ(crypto.encrypt({}, kUser).size(), 40);
}

TEST(TokenEncryption, AnotherUserOrAnyAlteredBitFailsToDecrypt)
{
    const TokenEncryption crypto(TokenEncryption::Parameters::defaults());
    ovra::test::LogCapture logs;
    const QString sealed = crypto.encrypt(QStringLiteral("secret"), kUser);
    EXPECT_EQ(failureOf([&] { crypto.decrypt(sealed, kUser.toLower()); }), Kind::decryptionFailed);
    EXPECT_EQ(failureOf([&] {
                  crypto.decrypt(sealed, QStringLiteral("0E3B9C2A-1111-4222-8333-444455556666"));
              }),
              Kind::decryptionFailed);
    EXPECT_TRUE(logs.contains(QStringLiteral("[TokenEncryption] Decryption failed: ")));

    const QByteArray box = QByteArray::fromBase64(sealed.toLatin1());
    for (int bit = 0; bit < box.size() * 8; ++bit) {
        QByteArray altered = box;
        altered[bit / 8] = char(altered[bit / 8] ^ (1 << (bit % 8)));
        EXPECT_EQ(
            failureOf([&] { crypto.decrypt(QString::fromLatin1(altered.toBase64()), kUser); }),
            Kind::decryptionFailed)
            << "bit " << bit;
    }
    // Nothing secret reaches the log.
    for (const QString& line : logs.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("secret")) || line.contains(sealed));
}

TEST(TokenEncryption, MalformedTextIsInvalidDataWithoutALogLineAndShortBoxesFail)
{
    const TokenEncryption crypto(TokenEncryption::Parameters::defaults());
    const struct
    {
        QString text;
        Kind expected;
        bool logged;
    } cases[] = {
        {QStringLiteral("AAAA AAAA"), Kind::invalidData, false},
        {QStringLiteral("AAAA!AAA"), Kind::invalidData, false},
        {QStringLiteral("AAAAA"), Kind::invalidData, false},
        {QString::fromUtf8("AAAé"), Kind::invalidData, false},
        {QString::fromLatin1(QByteArray(27, 'x').toBase64()), Kind::decryptionFailed, true},
        {QString(), Kind::decryptionFailed, true},
    };
    for (const auto& c : cases) {
        ovra::test::LogCapture logs;
        EXPECT_EQ(failureOf([&] { crypto.decrypt(c.text, kUser); }), c.expected)
            << c.text.toStdString();
        EXPECT_EQ(logs.contains(QStringLiteral("[TokenEncryption] Decryption failed")), c.logged)
            << c.text.toStdString();
    }
    EXPECT_EQ(TokenEncryption::EncryptionError(Kind::invalidData).description(),
              QStringLiteral("Invalid encrypted data format"));
}

TEST(TokenEncryption, TheDerivationTextsAreSettingsDefaultingToTheSharedValues)
{
    qunsetenv("TOKEN_ENCRYPTION_SALT");
    EXPECT_EQ(TokenEncryption(TokenEncryption::Parameters::fromConfig()).decrypt(kVector, kUser),
              kVectorPlaintext);

    qputenv("TOKEN_ENCRYPTION_SALT", "another-salt");
    const TokenEncryption configured(TokenEncryption::Parameters::fromConfig());
    qunsetenv("TOKEN_ENCRYPTION_SALT");
    EXPECT_EQ(failureOf([&] { configured.decrypt(kVector, kUser); }), Kind::decryptionFailed);
    EXPECT_EQ(configured.decrypt(configured.encrypt(QStringLiteral("t"), kUser), kUser),
              QStringLiteral("t"));
}

} // namespace
