#include "Crypto.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace ovra {

CryptoError::CryptoError(const QString& message) : Error(ErrorKind::Internal, message) {}

namespace {

// The newest entry of OpenSSL's error queue, which is then emptied so a later call does not
// report a stale error.
[[noreturn]] void fail(const QString& what)
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        throw CryptoError(what);
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    throw CryptoError(what + QStringLiteral(": ") + QString::fromLatin1(text));
}

int checkedSize(const QByteArray& bytes)
{
    if (bytes.size() > INT_MAX - Crypto::kNonceSize - Crypto::kTagSize)
        throw CryptoError(QStringLiteral("Input too large"));
    return int(bytes.size());
}

const unsigned char* bytesOf(const QByteArray& bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

unsigned char* bytesOf(QByteArray& bytes)
{
    return reinterpret_cast<unsigned char*>(bytes.data());
}

void checkKey(const QByteArray& key)
{
    if (key.size() != Crypto::kAesKeySize)
        throw CryptoError(QStringLiteral("AES-256 key must be 32 bytes, got %1").arg(key.size()));
}

struct CipherCtxFree
{
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

struct KdfFree
{
    void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
};
struct KdfCtxFree
{
    void operator()(EVP_KDF_CTX* ctx) const { EVP_KDF_CTX_free(ctx); }
};

CipherCtx gcmContext(bool encrypt, const QByteArray& key, const QByteArray& nonce)
{
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        fail(QStringLiteral("Cannot create cipher context"));
    const int ok =
        encrypt ? EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr)
                : EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
    if (ok != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, Crypto::kNonceSize, nullptr) != 1 ||
        EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, bytesOf(key), bytesOf(nonce),
                          encrypt ? 1 : 0) != 1)
        fail(QStringLiteral("Cannot set up AES-GCM"));
    return ctx;
}

// Feeds AAD (out == nullptr) or data through the cipher; empty input needs no call.
void update(EVP_CIPHER_CTX* ctx, unsigned char* out, const QByteArray& in)
{
    if (in.isEmpty())
        return;
    int written = 0;
    if (EVP_CipherUpdate(ctx, out, &written, bytesOf(in), checkedSize(in)) != 1)
        fail(QStringLiteral("AES-GCM update failed"));
}

} // namespace

namespace Crypto {

QByteArray sha256(const QByteArray& data)
{
    QByteArray digest(kSha256Size, Qt::Uninitialized);
    unsigned int size = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), bytesOf(digest), &size, EVP_sha256(),
                   nullptr) != 1)
        fail(QStringLiteral("SHA-256 failed"));
    return digest;
}

QByteArray hmacSha256(const QByteArray& key, const QByteArray& data)
{
    QByteArray mac(kSha256Size, Qt::Uninitialized);
    size_t size = 0;
    if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.constData(), size_t(key.size()),
                   bytesOf(data), size_t(data.size()), bytesOf(mac), size_t(mac.size()), &size) ||
        size != size_t(kSha256Size))
        fail(QStringLiteral("HMAC-SHA256 failed"));
    return mac;
}

QByteArray hkdfSha256(const QByteArray& inputKey, const QByteArray& salt, const QByteArray& info,
                      int length)
{
    if (length < 1 || length > 255 * kSha256Size)
        throw CryptoError(QStringLiteral("HKDF output length out of range: %1").arg(length));
    std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
    if (!ctx)
        fail(QStringLiteral("HKDF unavailable"));

    char digest[] = "SHA256";
    auto octets = [](const char* name, const QByteArray& bytes) {
        return OSSL_PARAM_construct_octet_string(name, const_cast<char*>(bytes.constData()),
                                                 size_t(bytes.size()));
    };
    // An absent salt is HashLen zero bytes (RFC 5869 2.2), which is what OpenSSL uses by default.
    OSSL_PARAM params[5];
    int n = 0;
    params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
    params[n++] = octets(OSSL_KDF_PARAM_KEY, inputKey);
    if (!salt.isEmpty())
        params[n++] = octets(OSSL_KDF_PARAM_SALT, salt);
    if (!info.isEmpty())
        params[n++] = octets(OSSL_KDF_PARAM_INFO, info);
    params[n] = OSSL_PARAM_construct_end();

    QByteArray out(length, Qt::Uninitialized);
    if (EVP_KDF_derive(ctx.get(), bytesOf(out), size_t(length), params) != 1)
        fail(QStringLiteral("HKDF-SHA256 failed"));
    return out;
}

QByteArray randomBytes(int count)
{
    if (count < 0)
        throw CryptoError(QStringLiteral("Negative random byte count"));
    QByteArray bytes(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(bytesOf(bytes), count) != 1)
        fail(QStringLiteral("No secure random bytes available"));
    return bytes;
}

QByteArray seal(const QByteArray& key, const QByteArray& plaintext, const QByteArray& aad)
{
    checkKey(key);
    const int size = checkedSize(plaintext);
    QByteArray box(kNonceSize + size + kTagSize, Qt::Uninitialized);
    const QByteArray nonce = randomBytes(kNonceSize);
    std::copy(nonce.begin(), nonce.end(), box.begin());

    CipherCtx ctx = gcmContext(true, key, nonce);
    update(ctx.get(), nullptr, aad);
    update(ctx.get(), bytesOf(box) + kNonceSize, plaintext);
    int written = 0;
    if (EVP_EncryptFinal_ex(ctx.get(), bytesOf(box) + kNonceSize + size, &written) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                            bytesOf(box) + kNonceSize + size) != 1)
        fail(QStringLiteral("AES-GCM seal failed"));
    return box;
}

QByteArray open(const QByteArray& key, const QByteArray& combined, const QByteArray& aad)
{
    checkKey(key);
    if (combined.size() < kNonceSize + kTagSize)
        throw CryptoError(QStringLiteral("Sealed box too short: %1 bytes").arg(combined.size()));
    const int size = checkedSize(combined) - kNonceSize - kTagSize;
    const QByteArray nonce = combined.first(kNonceSize);
    const QByteArray ciphertext = combined.sliced(kNonceSize, size);
    QByteArray tag = combined.last(kTagSize);

    CipherCtx ctx = gcmContext(false, key, nonce);
    update(ctx.get(), nullptr, aad);
    QByteArray plaintext(size, Qt::Uninitialized);
    update(ctx.get(), bytesOf(plaintext), ciphertext);
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, bytesOf(tag)) != 1)
        fail(QStringLiteral("AES-GCM open failed"));
    int written = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), bytesOf(plaintext) + size, &written) != 1) {
        ERR_clear_error();
        throw CryptoError(QStringLiteral("Authentication failed"));
    }
    return plaintext;
}

} // namespace Crypto
} // namespace ovra
