#include "Crypto.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ovra;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

QByteArray range(int from, int to)
{
    QByteArray bytes;
    for (int b = from; b < to; ++b)
        bytes.append(char(b));
    return bytes;
}

// Test case 16 of the original GCM paper (McGrew and Viega): AES-256, 60-byte plaintext, AAD.
const QByteArray kGcmKey = hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
const QByteArray kGcmNonce = hex("cafebabefacedbaddecaf888");
const QByteArray kGcmAad = hex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
const QByteArray kGcmPlain = hex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
                                 "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39");
const QByteArray kGcmCipher = hex("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
                                  "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662");
const QByteArray kGcmTag = hex("76fc6ece0f4e1768cddf8853bb2d551b");
const QByteArray kGcmBox = kGcmNonce + kGcmCipher + kGcmTag;

QByteArray flipBit(QByteArray bytes, int index)
{
    bytes[index] = char(bytes[index] ^ 0x01);
    return bytes;
}

} // namespace

TEST(Crypto, Sha256KnownAnswers)
{
    struct Case
    {
        QByteArray input;
        QByteArray digest;
    };
    const Case cases[] = {
        {"", hex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")},
        {"abc", hex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         hex("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Crypto::sha256(c.input).toHex(), c.digest.toHex()) << c.input.constData();
}

TEST(Crypto, HmacSha256KnownAnswersFromRfc4231)
{
    // Case 2: a key shorter than the block; case 6: a key longer than the block is hashed first.
    EXPECT_EQ(Crypto::hmacSha256("Jefe", "what do ya want for nothing?").toHex(),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(Crypto::hmacSha256(QByteArray(131, char(0xaa)),
                                 "Test Using Larger Than Block-Size Key - Hash Key First")
                  .toHex(),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(Crypto, HkdfKnownAnswersFromRfc5869)
{
    struct Case
    {
        const char* name;
        QByteArray ikm, salt, info;
        int length;
        QByteArray okm;
    };
    const Case cases[] = {
        {"basic", QByteArray(22, 0x0b), range(0x00, 0x0d), range(0xf0, 0xfa), 42,
         hex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b88718586"
             "5")},
        {"long inputs, several blocks", range(0x00, 0x50), range(0x60, 0xb0), range(0xb0, 0x100),
         82,
         hex("b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb"
             "41c65e590e09da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87")},
        {"empty salt and info",
         QByteArray(22, 0x0b),
         {},
         {},
         42,
         hex("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c"
             "8")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Crypto::hkdfSha256(c.ikm, c.salt, c.info, c.length).toHex(), c.okm.toHex())
            << c.name;
}

TEST(Crypto, HkdfLengthLimits)
{
    const QByteArray ikm(32, 0x11);
    EXPECT_EQ(Crypto::hkdfSha256(ikm, "salt", "info", 255 * 32).size(), 255 * 32);
    EXPECT_THROW(Crypto::hkdfSha256(ikm, "salt", "info", 255 * 32 + 1), CryptoError);
    EXPECT_THROW(Crypto::hkdfSha256(ikm, "salt", "info", 0), CryptoError);
}

TEST(Crypto, OpensGcmSpecVectorWithAad)
{
    EXPECT_EQ(Crypto::open(kGcmKey, kGcmBox, kGcmAad).toHex(), kGcmPlain.toHex());
}

TEST(Crypto, SealOpenRoundTrip)
{
    const QByteArray key = Crypto::randomBytes(Crypto::kAesKeySize);
    const QByteArray plaintexts[] = {
        {}, "x", QByteArray(16, 'a'), QByteArray("a\0b\0\xff", 5), Crypto::randomBytes(70000)};
    for (const QByteArray& aad : {QByteArray(), QByteArray("header")}) {
        for (const QByteArray& plain : plaintexts) {
            const QByteArray box = Crypto::seal(key, plain, aad);
            EXPECT_EQ(box.size(), Crypto::kNonceSize + plain.size() + Crypto::kTagSize);
            EXPECT_EQ(Crypto::open(key, box, aad), plain) << plain.size() << " bytes";
        }
    }
}

TEST(Crypto, SealUsesAFreshNonceEachTime)
{
    const QByteArray key(Crypto::kAesKeySize, 0x42);
    const QByteArray first = Crypto::seal(key, "same text");
    const QByteArray second = Crypto::seal(key, "same text");
    EXPECT_NE(first.first(Crypto::kNonceSize), second.first(Crypto::kNonceSize));
    EXPECT_NE(first.sliced(Crypto::kNonceSize), second.sliced(Crypto::kNonceSize));
}

TEST(Crypto, OpenRejectsAlteredOrForeignBoxes)
{
    const int cipherAt = Crypto::kNonceSize + 5;
    const int tagAt = int(kGcmBox.size()) - 1;
    struct Case
    {
        const char* name;
        QByteArray key, box, aad;
    };
    const Case cases[] = {
        {"flipped nonce bit", kGcmKey, flipBit(kGcmBox, 0), kGcmAad},
        {"flipped ciphertext bit", kGcmKey, flipBit(kGcmBox, cipherAt), kGcmAad},
        {"flipped tag bit", kGcmKey, flipBit(kGcmBox, tagAt), kGcmAad},
        {"flipped AAD bit", kGcmKey, kGcmBox, flipBit(kGcmAad, 3)},
        {"missing AAD", kGcmKey, kGcmBox, {}},
        {"wrong key", flipBit(kGcmKey, 31), kGcmBox, kGcmAad},
        {"truncated tag", kGcmKey, kGcmBox.chopped(1), kGcmAad},
        {"shorter than nonce and tag", kGcmKey, kGcmBox.first(27), kGcmAad},
        {"empty", kGcmKey, {}, kGcmAad},
    };
    for (const Case& c : cases)
        EXPECT_THROW(Crypto::open(c.key, c.box, c.aad), CryptoError) << c.name;
}

TEST(Crypto, WrongKeySizeThrows)
{
    for (int size : {0, 16, 31, 33}) {
        const QByteArray key(size, 0x01);
        EXPECT_THROW(Crypto::seal(key, "text"), CryptoError) << size;
        EXPECT_THROW(Crypto::open(key, QByteArray(40, 0)), CryptoError) << size;
    }
}

TEST(Crypto, RandomBytes)
{
    EXPECT_TRUE(Crypto::randomBytes(0).isEmpty());
    const QByteArray a = Crypto::randomBytes(32);
    const QByteArray b = Crypto::randomBytes(32);
    EXPECT_EQ(a.size(), 32);
    EXPECT_NE(a, b);
    EXPECT_NE(a, QByteArray(32, 0));
    EXPECT_THROW(Crypto::randomBytes(-1), CryptoError);
}
